/*
 * Puts the process-wide LauncherData and the DownloadManager's file-server lists back as a new
 * process has them, so cases in one test binary see nothing an earlier case left. Plain members
 * are assigned directly, while the shared fields go through LauncherData's setters.
 */
#include "tests/core/fresh_launcher_data.h"

#include "core/launcher_data.h"
#include "download/download_manager.h"

namespace test {
namespace {

// The shared fields are reset through their setters, the same path the launcher uses to change
// them, not by writing the members.
void FreshSharedFields(LauncherData& data) {
    data.SetSettings(EnvConfig{});
    data.SetGameWindow(platform::kNoWindow);
    data.SetResourcesChanged(0);
    data.SetStartGameWhenReady(false);
    data.SetLocalGameVersion("");
    data.SetDisplayGameVersion("");
    data.SetRemoteGameVersion("");
    data.SetPreDownloadVersion("");
    data.SetPreDownloadSize(0);
    data.SetPreDownloadEnabled(false);
    data.SetPreDownloadPaused(false);
    data.SetActivityAddr("");
    data.SetRunStatus(RunStatus{});
}

}  // namespace

void FreshLauncherData() {
    LauncherData& data = LauncherData::Instance();
    data.idleClock = IdleClock{};
    // Dropping currentState and preDownloadJob destroys any states an earlier case left installed.
    data.currentState.reset();
    data.preDownloadJob.reset();
    data.preDownloadJobPhase = PreDownloadStopped;
    data.serverConfig = ServerConfig{};
    data.installLog = InstallLog{};
    data.channel.clear();
    data.skinLanguageCode.clear();
    data.mainWindow = platform::kNoWindow;
    data.versionMaps.clear();
    data.stateMachineStarted = false;
    data.errorAwaitsAnswer = false;
    data.firstRun = false;
    data.askCloseBehaviour = false;
    // promptLauncherRestart starts true, unlike the other flags reset here.
    data.promptLauncherRestart = true;
    data.pendingWork.Set({});
    data.forceUpdateLauncher = false;
    data.downloadingGameVersion.clear();
    data.preDownloadFolders.clear();
    data.titles.clear();
    data.links.clear();
    data.jumpLinks.clear();
    data.carouselPages.clear();
    data.newsTabs.clear();
    data.patchOption = 0;
    data.useWebExtraParam = false;
    FreshSharedFields(data);
    // The file servers an earlier gate reply named: a new process knows none, and an earlier case's address
    // may now be another server's.
    DownloadManager::Instance().cdnUrls.clear();
    DownloadManager::Instance().baseUrls.clear();
}

}  // namespace test
