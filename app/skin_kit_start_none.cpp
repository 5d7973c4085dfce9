/*
 * The UI-less build's side of the skin kit. Each view hook does nothing or reports failure, thread
 * 0 runs the kit's default loop, and no window or browser runtime starts.
 */
#include "app/skin_kit_start.h"
#include "kit/base/default_message_loop.h"

void ChooseUiApplication(const std::string&, bool) {}

void StartUiApplication() {}

std::unique_ptr<kit::MessageLoop> CreateUiThreadLoop() { return std::make_unique<kit::DefaultMessageLoop>(); }

void InstallSkinView(kit::Skin&) {}

void OpenMainWindow() {}

bool CloseMainWindow(platform::WindowHandle) { return false; }

bool BrowserFolderPresent(const std::filesystem::path&) { return false; }

bool StartBrowserRuntime(const std::filesystem::path&) { return false; }

void ShutdownBrowserRuntime() {}
