/*
 * The idle state after an update, driven by three timers on the shared idle clock. A content
 * refresh sends MSG_CONTENT_READY. A recheck restarts the update. A poll chains requests: the gate
 * for CDN addresses, then the game's version map, then, when a pre-download CDN is listed, the
 * pre-download map. pollStep records the chain's step; OnRequestDone advances it per reply, and
 * any failure returns it to PollIdle so a later poll can begin. On entry it may offer a launcher
 * restart, whose box handlers record the restart and close the window, or start the game.
 */
#include "update/enter_game_state.h"

#include <algorithm>
#include <utility>

#include "core/exit_decision.h"
#include "core/launcher_data.h"
#include "core/pending_work.h"
#include "core/server_addresses.h"
#include "core/version_keys.h"
#include "core/version_map.h"
#include "core/version_text.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "kit/model/language_table.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "update/gate_request.h"
#include "update/reply_text.h"
#include "update/road.h"
#include "update/state_download_callbacks.h"
#include "util/files.h"
#include "util/json.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

constexpr uint32_t kMinute = 60000;
constexpr uint32_t kDefaultRefresh = 28800000;  // 8 hours
constexpr uint32_t kDefaultRecheck = 43200000;  // 12 hours
constexpr uint32_t kDefaultPoll = 1800000;      // 30 minutes, plus the minute below

// Settings are in minutes; anything outside 1 to 99, zero and negatives included, falls back to
// the default, so 5 becomes 300000 ms.
bool InSettingRange(int minutes) { return minutes >= 1 && minutes <= 99; }

// The closer stays empty until SetMainWindowCloser is called; until then a restart is recorded but
// the window stays open.
std::function<bool(platform::WindowHandle)>& MainWindowCloser() {
    static std::function<bool(platform::WindowHandle)> closer;
    return closer;
}

void SendPreDownloadPage(PreDlcPage page) {
    LauncherData::Instance().SendToMainWindow(MSG_PREDLC_PAGE, page, PreDlcPhaseChecking);
}

// UI thread: the restart records what the one second-stage run at the exit starts, then closes the window.
void RestartForLauncherUpdate() {
    LauncherData& data = LauncherData::Instance();
    // Without a main window nothing is recorded.
    if (data.mainWindow == platform::kNoWindow) return;
    // The launcher's path is the running executable's folder joined with kLauncherExeName.
    RecordLauncherRestart(platform::ExecutableFolder() + kLauncherExeName, data.pendingWork.TakeLauncherExe());
    if (MainWindowCloser()) MainWindowCloser()(data.mainWindow);
}

}  // namespace

void SetMainWindowCloser(std::function<bool(platform::WindowHandle)> closer) { MainWindowCloser() = std::move(closer); }

void OnLauncherUpdateClosed(int result) {
    // Only a non-zero close result restarts; a result of 0 leaves the launcher running as it is.
    if (result != 0) RestartForLauncherUpdate();
}

// The forced box offers no cancel button, so any close restarts.
void OnForcedLauncherUpdateClosed(int /*result*/) { RestartForLauncherUpdate(); }

EnterGameState::EnterGameState() : State(Road::Game().mode) {}

void EnterGameState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    result = 0;
    pollStep = PollIdle;
    gameCdnUrls.clear();
    preDownloadCdnUrls.clear();

    const ServerConfig config = data.serverConfig;
    refreshInterval = InSettingRange(config.RefreshInterval) ? config.RefreshInterval * kMinute : kDefaultRefresh;
    recheckInterval = InSettingRange(config.UpdateInterval) ? config.UpdateInterval * kMinute : kDefaultRecheck;
    // The poll waits one minute more than the recheck setting: UpdateInterval 10 gives recheck
    // 600000 and poll 660000 ms; out of range gives 43200000 and 1860000 ms.
    pollInterval = (InSettingRange(config.UpdateInterval) ? config.UpdateInterval * kMinute : kDefaultPoll) + kMinute;
    IdleClock& clock = data.idleClock;
    const uint32_t now = platform::TickCount();
    // The content was loaded as the launcher started; a refresh is due a period later.
    if (!clock.refreshStarted) {
        // refreshStarted stays set across later entries, so re-entering after a recheck does not
        // push the refresh back.
        clock.refreshStarted = true;
        clock.lastRefreshTick = now;
    }
    clock.lastRecheckTick = now;
    // As if the last poll were a period ago: a newer version or a pre-download is found as soon as the
    // launcher rests.
    clock.lastPollTick = now - pollInterval;

    // A pending restart offer comes before starting the game; the prompt flag is cleared so it is
    // offered once.
    if (OfferLauncherRestart()) return;
    const bool startGame = data.Snapshot().startGameWhenReady;
    if (startGame) StartGame();
}

bool EnterGameState::OfferLauncherRestart() {
    LauncherData& data = LauncherData::Instance();
    if (!data.pendingWork.Flags().Any() || !data.promptLauncherRestart) return false;
    data.promptLauncherRestart = false;
    data.SendToMainWindow(MSG_SHOW_WINDOW, 0, 0);
    if (data.forceUpdateLauncher) {
        data.ShowMsgBox(platform::kNoWindow, "STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER", "", "STRING_CONFIRM",
                        OnForcedLauncherUpdateClosed);
    } else {
        data.ShowMsgBox(platform::kNoWindow, "STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER", "STRING_CANCEL",
                        "STRING_CONFIRM", OnLauncherUpdateClosed);
    }
    return true;
}

void EnterGameState::StartGame() {
    LauncherData& data = LauncherData::Instance();
    const std::string gamePath = data.GameFolder();
    std::string md5;
    int64_t size = 0;
    // The MD5 of the game's version_map.txt is handed to RunGame; a missing game folder or an
    // unreadable map stops here with an error box.
    if (gamePath.empty() || !FileMd5(JoinPath(gamePath, "version_map.txt"), md5, size)) {
        data.ShowMsgBox(platform::kNoWindow, "STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "",
                        "STRING_CONFIRM", nullptr);
        return;
    }
    const std::string gid = JoinPath(GetSaveDir(), "gid.txt");
    if (FileExists(gid)) {
        const std::string gameSave = JoinPath(gamePath, "save");
        if (!DirectoryExists(gameSave)) CreateDirectories(gameSave);
        // The save-folder gid is deleted only once the copy succeeds, so a failed copy keeps it
        // for the next start.
        if (CopyFileOver(gid, JoinPath(gameSave, "gid.txt"))) DeleteFileAt(gid);
    }
    // Hidden only once the game has started: a start that fails leaves the window with the reason in a box.
    const GameStart start = data.RunGame(md5);
    if (start) {
        data.SendToMainWindow(MSG_HIDE_TO_TRAY, 0, 0);
    } else {
        const std::string languageText = kit::LanguageTable::Current().GetText("STRING_ERROR_CHECK_GAME_FAILED");
        data.ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "", "", languageText + "\n" + start.failure, "",
                          "STRING_CONFIRM", "", "", nullptr);
    }
    // Cleared after the attempt whether or not the game started.
    if (data.installLog.firstInstall) {
        data.installLog.firstInstall = false;
        data.SaveInstallLog();
    }
}

void EnterGameState::OnUpdate() {
    LauncherData& data = LauncherData::Instance();
    DownloadManager& manager = DownloadManager::Instance();
    IdleClock& clock = data.idleClock;
    const uint32_t now = platform::TickCount();
    // Unsigned subtraction keeps each interval check right across a wrap of the tick counter.
    if (now - clock.lastRefreshTick >= refreshInterval) {
        clock.lastRefreshTick = now;
        data.SendToMainWindow(MSG_CONTENT_READY, 0, 0);
    }
    if (pollStep != PollIdle) return;
    manager.PostQueuedTelemetry();
    // The second check keeps a step begun during PostQueuedTelemetry from being overwritten.
    if (pollStep != PollIdle) return;
    // A due recheck wins over the poll and ends this tick.
    if (now - clock.lastRecheckTick >= recheckInterval) {
        clock.lastRecheckTick = now;
        data.RestartUpdate();
        return;
    }
    if (now - clock.lastPollTick < pollInterval) return;
    // Without an installed game lastPollTick is left alone, so the poll is due as soon as a
    // version is known.
    if (data.Snapshot().localGameVersion.empty()) return;
    clock.lastPollTick = now;
    pollStep = PollGate;
    // The gate request goes to the gate URLs; the game map later switches baseUrls to the CDN.
    manager.baseUrls = manager.gateUrls;
    // Without a server to ask, no completion ever comes: the poll ends here.
    if (!manager.DownloadMemory(BuildGateUrl(), "", StateRequestDoneCallback, GetType())) pollStep = PollIdle;
}

namespace {

// Milliseconds until interval has passed since last, 0 when it has.
uint32_t Remaining(uint32_t now, uint32_t last, uint32_t interval) {
    // Wraps like OnUpdate: now 100 with last 4294967000 gives passed 396.
    const uint32_t passed = now - last;
    return passed >= interval ? 0 : interval - passed;
}

}  // namespace

uint32_t EnterGameState::IdleMilliseconds() const {
    // Zero asks for an immediate tick: a poll is in flight or telemetry waits to be posted.
    if (pollStep != PollIdle || !DownloadManager::Instance().telemetryQueue.empty()) return 0;
    LauncherData& data = LauncherData::Instance();
    const bool gameInstalled = !data.Snapshot().localGameVersion.empty();
    const IdleClock& clock = data.idleClock;
    const uint32_t now = platform::TickCount();
    // With refresh due in 5000 ms, recheck in 20000 and poll in 1000, the wait is 1000.
    uint32_t due = std::min(Remaining(now, clock.lastRefreshTick, refreshInterval),
                            Remaining(now, clock.lastRecheckTick, recheckInterval));
    // Without an installed game the poll never starts.
    if (gameInstalled) due = std::min(due, Remaining(now, clock.lastPollTick, pollInterval));
    return due;
}

void EnterGameState::OnRequestDone(int code, const std::string& /*url*/, const char* data, int size,
                                   const std::string& /*error*/) {
    // A failed request at any step ends the whole chain.
    if (code < 0) {
        pollStep = PollIdle;
        return;
    }
    const std::string reply = ReplyText(data, size);
    DownloadManager& manager = DownloadManager::Instance();
    switch (pollStep) {
        case PollGate: {
            // Set idle first, so every early return below ends the poll.
            pollStep = PollIdle;
            std::string error;
            if (!ParseServerAddresses(reply, gameCdnUrls, preDownloadCdnUrls, error)) return;
            // The parsed game CDN becomes cdnUrls, then baseUrls, before the map request.
            manager.cdnUrls = gameCdnUrls;
            pollStep = PollGameMap;
            manager.baseUrls = manager.cdnUrls;
            if (!manager.DownloadMemory("version_map.txt", "", StateRequestDoneCallback, GetType()))
                pollStep = PollIdle;
            return;
        }
        case PollGameMap: OnGameMapReply(reply); return;
        case PollPreDownloadMap: OnPreDownloadMapReply(reply); return;
        case PollIdle: return;
    }
}

void EnterGameState::OnGameMapReply(const std::string& reply) {
    pollStep = PollIdle;
    LauncherData& data = LauncherData::Instance();
    Json::Value document;
    Json::Value version;
    std::string errors;
    // The game version text is the md5 field of the map's version object.
    if (!ParseJson(reply, document, errors) || !FindJsonValue(document, "version", version) || !version.isObject()) {
        return;
    }
    const Json::Value& md5 = version["md5"];
    const std::string versionText = md5.isString() ? md5.asString() : "";
    if (versionText.empty()) return;
    data.SetRemoteGameVersion(versionText);
    // The main window hears only of a version that changed.
    if (data.IsGameVersionChanged()) data.SendToMainWindow(MSG_STATE_CHANGED, 0, 0);

    const bool paused = data.Snapshot().preDownloadPaused;
    // A running pre-download job or a pause ends the chain here.
    if (data.preDownloadJob || paused) return;
    // When cleaning leaves no pre-download folder (a result of zero or less), the page goes back
    // to none.
    if (!data.preDownloadFolders.empty() && data.CleanPreDownloadFolders() <= 0) SendPreDownloadPage(PreDlcPageNone);
    if (preDownloadCdnUrls.empty()) {
        SendPreDownloadPage(PreDlcPageNone);
        return;
    }
    DownloadManager& manager = DownloadManager::Instance();
    manager.cdnUrls = preDownloadCdnUrls;
    pollStep = PollPreDownloadMap;
    manager.baseUrls = manager.cdnUrls;
    if (!manager.DownloadMemory("version_map.txt", "", StateRequestDoneCallback, GetType())) pollStep = PollIdle;
}

void EnterGameState::OnPreDownloadMapReply(const std::string& reply) {
    pollStep = PollIdle;
    LauncherData& data = LauncherData::Instance();
    // The reply is parsed into the shared remote pre-download map, which later steps diff against.
    VersionMap& remote = data.versionMaps[kRemotePreDownloadVersion];
    std::string error;
    if (!ParseVersionMap(reply, remote, error)) return;
    const std::string version = GetMapVersion(remote);
    if (version.empty()) return;
    data.SetPreDownloadVersion(version);
    const SharedFields shared = data.Snapshot();
    // Only a result of 1 from CompareVersions against the local and remote game versions goes on;
    // any other hides the page.
    if (CompareVersions(version, shared.localGameVersion, shared.remoteGameVersion) != 1) {
        SendPreDownloadPage(PreDlcPageNone);
        return;
    }
    const int folder = data.CheckPreDownloadFolder();
    // -1 hides the page and 0 shows the finish page; any other value goes on to download or
    // sizing.
    if (folder == -1 || folder == 0) {
        SendPreDownloadPage(folder == 0 ? PreDlcPageFinish : PreDlcPageNone);
        return;
    }
    // With pre-download enabled the fetch starts at once; otherwise the size is computed for the
    // page shown before it.
    if (shared.preDownloadEnabled) {
        data.StartPreDownload();
        return;
    }
    if (!data.LoadLocalGameMap()) {
        SendPreDownloadPage(PreDlcPageNone);
        return;
    }
    VersionMap& update = data.ResetVersionMap(kUpdatePreDownloadVersion);
    std::vector<std::string> localOnly;
    // The local game map is diffed against the pre-download map; the local-only names are not
    // used.
    DiffVersionMaps(data.versionMaps[kLocalGameVersion], remote, update, localOnly);
    // An empty diff means nothing needs fetching, so the finish page is shown.
    if (update.empty()) {
        SendPreDownloadPage(PreDlcPageFinish);
        return;
    }
    uint64_t total = 0;
    // Sizes are summed as unsigned 64-bit for the before page.
    for (const auto& [name, entry] : update) total += static_cast<uint64_t>(entry.size);
    data.SetPreDownloadSize(total);
    SendPreDownloadPage(PreDlcPageBefore);
}
