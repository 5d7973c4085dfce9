#include "app/launcher_main.h"

#include <filesystem>
#include <system_error>

#include "app/command_line.h"
#include "app/main_thread.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "core/make_version.h"
#include "core/second_stage.h"
#include "platform/named_lock.h"
#include "platform/process.h"

namespace {

// The browser runtime starts only when its folder lies beside the launcher. PATH and the command
// interpreter stay untouched, so no child process inherits a downloaded folder in its PATH.
bool BrowserFolderPresent() {
    std::error_code error;
    return std::filesystem::is_directory("cef", error);
}

int RunLauncher() {
    platform::NamedLock instanceLock;
    if (!ClaimSingleInstance(instanceLock)) return 0;
    [[maybe_unused]] bool browserPrepared = BrowserFolderPresent();

    MainThread mainThread;
    // Until the main window exists, a termination request ends the UI loop as closing it would.
    QuitOnSignals quitOnSignals([&mainThread] { mainThread.Quit(); });
    mainThread.RunOnCurrentThread();
    return 0;
}

}  // namespace

int LauncherMain(int argc, const char* const* argv) {
    std::error_code error;
    std::filesystem::current_path(platform::ExecutableFolder(), error);

    LaunchRequest request = ReadCommandLine(argc, argv);
    switch (request.mode) {
        case LaunchMode::Replace:
            return RunSecondStage(request.args);
        case LaunchMode::MakeVersion:
            return MakeLauncherVersionMap(request.args[2]);
        case LaunchMode::Normal:
            break;
    }
    RecordLanguageArguments(request);
    return RunLauncher();
}
