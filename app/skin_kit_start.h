#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/message_loop.h"

namespace kit {
class Skin;
}

// The launcher's side of the skin kit's view. A build without the UI has none of it: thread 0 then runs
// the kit's plain loop, no window or font reaches a screen and no browser runtime starts.

// The UI application (offscreen when there is no display). It gets the program's path alone: the
// launcher's arguments are its own, and toolkit options among them must neither change nor end the run.
void StartUiApplication(const std::string& program);
// The loop thread 0 runs.
std::unique_ptr<kit::MessageLoop> CreateUiThreadLoop();
// The installed fonts' decision and the embedded fonts go to the view; the skin's load failures reach
// the player.
void InstallSkinView(kit::Skin& skin);
// Starts the browser runtime when a "cef" folder lies beside the launcher; true when it runs.
bool StartBrowserRuntime(const std::filesystem::path& launcherDir);
void ShutdownBrowserRuntime();
