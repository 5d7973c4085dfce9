#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/message_loop.h"
#include "platform/window_directory.h"

namespace kit {
class Skin;
}

// The launcher's side of the skin kit's view. A build without the UI has none of it: thread 0 then runs
// the kit's plain loop, no window or font reaches a screen and no browser runtime starts.

// The UI application (offscreen when there is no display). It gets the program's path alone: the
// launcher's arguments are its own, and toolkit options among them must neither change nor end the run.
// Web views are possible only when `webViews` is set (the GL set-up they need costs every start).
void ChooseUiApplication(const std::string& program, bool webViews);
// Starts the chosen UI application once; later calls do nothing.
void StartUiApplication();
// The loop thread 0 runs; it takes tasks before the UI application exists.
std::unique_ptr<kit::MessageLoop> CreateUiThreadLoop();
// The installed fonts' decision and the embedded fonts go to the view; the skin's load failures reach
// the player.
void InstallSkinView(kit::Skin& skin);
// The main window: created, centred on the screen and shown with the focus; the engine's questions are
// shown in boxes over it from now on.
void OpenMainWindow();
// Closes the main window with the result 0, as its close button does; false when no window of the kit has that
// handle.
bool CloseMainWindow(platform::WindowHandle window);
// Whether a "cef" folder lies beside the launcher.
bool BrowserFolderPresent(const std::filesystem::path& launcherDir);
// Starts the browser runtime when a "cef" folder lies beside the launcher; true when it runs.
bool StartBrowserRuntime(const std::filesystem::path& launcherDir);
// Ends the browser runtime and the UI application with it, once thread 0's loop has ended: the engine's
// threads stop only with the application object.
void ShutdownBrowserRuntime();
