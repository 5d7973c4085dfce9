#pragma once

#include <string>

namespace platform {

// Per-user folders and files that stand in for the machine-wide places of the original design.
// Each is read from its environment setting on every call (so a test can point it at a temporary
// folder with setenv before use); an empty setting counts as unset.
//
//   LAUNCHER_RUNTIME_DIR    default $XDG_RUNTIME_DIR/launcher, else /tmp/launcher-<uid>
//   LAUNCHER_REGISTRY_FILE  default $XDG_STATE_HOME/launcher/registry.txt, else
//                           $HOME/.local/state/launcher/registry.txt (it must outlive a reboot)
//   LAUNCHER_FONTS_DIR      default $HOME/.local/share/fonts
//   LAUNCHER_AUTOSTART_DIR  default $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart
//
// Paths come back without a trailing "/".

// The runtime folder: lock files ("locks/") and the window directory ("windows/") live here.
std::string RuntimeDir();
// Creates the runtime folder (mode 0700) and the given sub-folder below it; returns the sub-folder's
// path, or an empty text when it cannot be made.
std::string EnsureRuntimeSubdir(const std::string& name);

// The file behind the registry store.
std::string RegistryFilePath();

// The fonts folder (the stand-in for the system font folder).
std::string FontsDir();

// The folder of XDG autostart entries kept beside the Run registry values.
std::string AutostartDir();

}  // namespace platform
