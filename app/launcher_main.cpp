#include "app/launcher_main.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "app/main_thread.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "app/skin_kit_start.h"
#include "app/stale_temporaries.h"
#include "core/exit_decision.h"
#include "core/make_version.h"
#include "core/second_stage.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "update/executable_hash.h"
#include "util/paths.h"

namespace {

// The UI thread's whole run; the worker thread object is gone when it returns.
void RunUiThread() {
    MainThread mainThread;
    // Until the main window exists, a termination request ends the UI loop as closing it would.
    QuitOnSignals quitOnSignals([&mainThread] { mainThread.Quit(); });
    // A stop the UI thread has answered is not cut short: on a slow disk the second stage's copy of the
    // launcher alone outlasts the grace, and a cut exit leaves the launcher's own update unapplied.
    mainThread.OnLoopEnded([&quitOnSignals] { quitOnSignals.Disarm(); });
    mainThread.RunOnCurrentThread();
}

int RunLauncher(const std::vector<std::string>& args) {
    platform::NamedLock instanceLock;
    if (!ClaimSingleInstance(instanceLock)) return 0;
    // Its window lies in another session's directory, out of reach: this launcher only steps aside.
    platform::NamedLock folderLock;
    if (!ClaimLauncherFolder(folderLock)) return 0;
    RemoveStaleWriteTemporaries();
    // The first road's version check needs the executable's hash; reading it takes longer than the UI's start.
    ExecutableHash::Start(JoinPath(GetBaseDir(), kLauncherExeName));
    // The web engine needs the UI application before its runtime starts. The runtime starts only when
    // its folder lies beside the launcher; PATH and the command interpreter stay untouched, so no child
    // process inherits a downloaded folder in its PATH. Without it the UI application starts once the
    // worker runs, so the worker's first request does not wait for the display.
    const std::filesystem::path launcherDir = platform::ExecutableFolder();
    const bool webViews = BrowserFolderPresent(launcherDir);
    ChooseUiApplication(args.empty() ? std::string() : args[0], webViews);
    if (webViews) StartUiApplication();
    bool browserPrepared = StartBrowserRuntime(launcherDir);
    RunUiThread();
    if (browserPrepared) ShutdownBrowserRuntime();
    // A restart that no second stage took starts once this launcher no longer holds the locks.
    folderLock.Release();
    instanceLock.Release();
    RunOwedRestart();
    return 0;
}

}  // namespace

int LauncherMain(int argc, const char* const* argv) {
    std::error_code error;
    std::filesystem::current_path(platform::ExecutableFolder(), error);

    LaunchRequest request = ReadCommandLine(argc, argv);
    switch (request.mode) {
        case LaunchMode::Replace: return RunSecondStage(request.args);
        case LaunchMode::MakeVersion: return MakeLauncherVersionMap(request.args[2]);
        case LaunchMode::Normal: break;
    }
    RecordLanguageArguments(request);
    return RunLauncher(request.args);
}
