/*
 * A background job, held in LauncherData::preDownloadJob rather than as the current state, that
 * fetches a newer game version's files ahead of time. OnUpdate drives it by phase and result: a
 * result above 0 starts the phase's work, 0 waits, and below 0 handles a failure. The gate reply
 * gives pre-download addresses, the remote map is checked against the local and remote game
 * versions and diffed against the installed map, and the differing files are downloaded into the
 * version folder under their MD5. CheckFinished then flushes them and moves the map into place,
 * and Finish ends the job.
 */
#include "update/predownload_state.h"

#include <set>
#include <utility>
#include <vector>

#include "core/launcher_data.h"
#include "core/safe_names.h"
#include "core/server_addresses.h"
#include "core/version_keys.h"
#include "core/version_map.h"
#include "core/version_text.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "download/engine_messages.h"
#include "kit/model/language_table.h"
#include "update/gate_request.h"
#include "update/placed_files.h"
#include "update/reply_text.h"
#include "update/road.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

constexpr const char* kTmpMapName = "tmp_predownload_version_map.txt";
constexpr const char* kMapName = "predownload_version_map.txt";

std::string LanguageText(const char* id) { return kit::LanguageTable::Current().GetText(id); }

// Only -5, -6 and -7 have language texts. Any other value becomes a plain text, for example -2
// gives "PreDlc check failed:-2".
std::string CheckFailureText(int result) {
    switch (result) {
        case -7: return LanguageText("STRING_ERROR_DLC_OUTDATED");
        case -6: return LanguageText("STRING_ERROR_DLC_LAST");
        case -5: return LanguageText("STRING_ERROR_DLC_FIRST");
        default: return "PreDlc check failed:" + std::to_string(result);
    }
}

void SendPage(PreDlcPage page, PreDlcPhase pagePhase) {
    // The cast through int64_t sign-extends a negative enum value into the 64-bit message
    // parameter.
    LauncherData::Instance().SendToMainWindow(MSG_PREDLC_PAGE, static_cast<uint64_t>(static_cast<int64_t>(page)),
                                              static_cast<uint64_t>(static_cast<int64_t>(pagePhase)));
}

void SendStatusToGame(PreDlcStatus status) {
    LauncherData::Instance().SendToGameWindow(MSG_PREDLC_STATUS, 0, static_cast<uint64_t>(status));
}

}  // namespace

PreDownloadState::PreDownloadState() : State(Road::Game().mode) {}

std::string ComposePreDownloadError(const std::string& languageText, const std::string& error,
                                    const std::string& detail) {
    std::string text = languageText + "\n" + error;
    if (!detail.empty()) text += "(" + detail + ")";
    return text;
}

void PreDownloadState::SetPhase(int next) {
    phase = next;
    LauncherData& data = LauncherData::Instance();
    data.preDownloadJobPhase = next;
    data.PublishRunStatus();
}

void PreDownloadState::Fail(std::string errorText, std::string detailText) {
    // Setting result to -1 here is what makes the next OnUpdate reach HandleFailure.
    result = -1;
    error = std::move(errorText);
    detail = std::move(detailText);
    SetPhase(PreDownloadFailed);
}

std::string PreDownloadState::VersionFolder() const { return JoinPath(GetPreDownloadDir(), version_); }

void PreDownloadState::OnEnter(State* /*previous*/) {
    if (!DirectoryExists(GetPreDownloadDir())) CreateDirectories(GetPreDownloadDir());
    pendingFiles = false;
    errorShown_ = false;
    // A result of 1 makes the first OnUpdate send the gate request.
    result = 1;
    SetPhase(PreDownloadGate);
    SendPage(PreDlcPageDownload, PreDlcPhaseChecking);
}

void PreDownloadState::OnUpdate() {
    DownloadManager& manager = DownloadManager::Instance();
    // A result of 0 means waiting. Replies arrive through OnRequestDone, and only the downloading
    // phase polls for completion here.
    if (result == 0) {
        if (phase == PreDownloadDownloading) CheckFinished();
        return;
    }
    if (result > 0) {
        switch (phase) {
            case PreDownloadGate:
                // result drops to 0 before the request, so later updates wait instead of sending
                // it again.
                result = 0;
                manager.baseUrls = manager.gateUrls;
                manager.DownloadMemory(BuildGateUrl(), "", PreDownloadRequestDoneCallback, GetType());
                break;
            case PreDownloadRemoteMap:
                result = 0;
                manager.baseUrls = manager.cdnUrls;
                manager.DownloadMemory("version_map.txt", "", PreDownloadRequestDoneCallback, GetType());
                break;
            case PreDownloadDownloading: StartDownloads(); break;
            case PreDownloadFinishing: Finish(); break;
            default: break;
        }
        return;
    }
    if (phase == PreDownloadFailed) HandleFailure();
}

void PreDownloadState::HandleFailure() {
    SetPhase(PreDownloadStopped);
    SendPage(PreDlcPageNone, PreDlcPhaseChecking);
    LauncherData::Instance().SetPreDownloadEnabled(false);
    // An empty error is a quiet end, for example when there are no pre-download addresses or no
    // installed map: the job ends with no box. Otherwise it stays until the box closes and
    // StopPreDownload runs.
    if (error.empty()) {
        End();
        return;
    }
    errorShown_ = true;
    LauncherData::Instance().ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "", "",
                                          ComposePreDownloadError(LanguageText("STRING_ERROR_UPDATE"), error, detail),
                                          "", "STRING_CONFIRM", "", "", OnPreDownloadErrorClosed);
}

// The job's own end: it leaves LauncherData, which destroys it, so nothing of it is touched afterwards.
void PreDownloadState::End() {
    LauncherData& data = LauncherData::Instance();
    // OnExit runs while LauncherData still owns the job, cancelling any transfers and resetting
    // phase and result.
    OnExit(nullptr);
    std::unique_ptr<State> self = std::move(data.preDownloadJob);
    data.PublishRunStatus();
}

void PreDownloadState::OnExit(State* /*next*/) {
    if (phase == PreDownloadDownloading) DownloadManager::Instance().CancelAll(1);
    phase = PreDownloadStopped;
    LauncherData::Instance().preDownloadJobPhase = PreDownloadStopped;
    remaining = 0;
    result = 0;
}

void PreDownloadState::OnRequestDone(int code, const std::string& url, const char* data, int size,
                                     const std::string& requestError) {
    // result starts at -1; every branch below either calls Fail or sets its own positive result.
    result = -1;
    if (code != 0) {
        Fail("PreDlc Request:5 Failed:" + requestError, url);
        return;
    }
    const std::string reply = ReplyText(data, size);
    if (phase == PreDownloadGate) {
        OnGateReply(reply);
    } else if (phase == PreDownloadRemoteMap) {
        OnRemoteMapReply(reply);
    } else {
        // Replies are expected only in the gate and remote-map phases.
        Fail("PreDlc Request:5 Failed: unknown", url);
    }
}

bool PreDownloadState::OnGateReply(const std::string& reply) {
    std::vector<std::string> dlcList;
    std::vector<std::string> preDlcList;
    std::string parseError;
    if (!ParseServerAddresses(reply, dlcList, preDlcList, parseError)) {
        Fail("PreDlc parse gate dlcAddr Failed:" + parseError, reply);
        return false;
    }
    // Without pre-download addresses there is nothing to fetch, so the job ends quietly with an
    // empty error.
    if (preDlcList.empty()) {
        Fail("", detail);
        return false;
    }
    // Later requests copy cdnUrls into baseUrls, so the remote map and the files come from these
    // addresses.
    DownloadManager::Instance().cdnUrls = preDlcList;
    result = 2;
    SetPhase(PreDownloadRemoteMap);
    return true;
}

bool PreDownloadState::OnRemoteMapReply(const std::string& reply) {
    LauncherData& data = LauncherData::Instance();
    VersionMap& remote = data.ResetVersionMap(kRemotePreDownloadVersion);
    std::string parseError;
    if (!ParseVersionMap(reply, remote, parseError)) {
        Fail("PreDlc parse remote Failed: :" + parseError, reply);
        return false;
    }
    const std::string version = GetMapVersion(remote);
    const SharedFields shared = data.Snapshot();
    int check = CompareVersions(version, shared.localGameVersion, shared.remoteGameVersion);
    // Only a version text of digits and "_" ever names a folder, and only such a map is ever promoted.
    if (check == 1 && (!IsVersionFolderName(version) || !HoldsAcceptedVersion(reply, remote, false))) check = -2;
    // Only CompareVersions' 1 goes on; every other value, including the -2 set above, fails with
    // its own text.
    if (check != 1) {
        Fail(CheckFailureText(check), detail);
        return false;
    }
    version_ = version;
    data.SetPreDownloadVersion(version);
    if (!DirectoryExists(VersionFolder())) CreateDirectories(VersionFolder());
    // When pre-download is disabled, no map is written and nothing is downloaded, but the diff
    // still runs so pendingFiles tells whether files differ.
    const bool enabled = data.Snapshot().preDownloadEnabled;
    const std::string tmpMap = JoinPath(VersionFolder(), kTmpMapName);
    // Only a map on disk whole may later be taken as the folder's map.
    if (enabled && !WriteFileAtomic(tmpMap, reply)) {
        Fail(std::string("PreDlc write remote Failed:") + kTmpMapName, tmpMap);
        return false;
    }

    VersionMap& update = data.ResetVersionMap(kUpdatePreDownloadVersion);
    // Without the installed game's map nothing is known to be there: the job ends as the idle poll does.
    if (!data.LoadLocalGameMap()) {
        Fail("", detail);
        return false;
    }
    VersionMap installed = data.versionMaps[kLocalGameVersion];
    std::vector<std::string> localOnly;
    DiffVersionMaps(installed, remote, update, localOnly);
    // For example, disabled with three differing files goes to Finishing with pendingFiles true,
    // so Finish shows the before page and does not list the folder.
    const int next = update.empty() || !enabled ? PreDownloadFinishing : PreDownloadDownloading;
    pendingFiles = !update.empty();
    result = next;
    SetPhase(next);
    return true;
}

void PreDownloadState::StartDownloads() {
    LauncherData& data = LauncherData::Instance();
    DownloadManager& manager = DownloadManager::Instance();
    manager.baseUrls = manager.cdnUrls;
    manager.CancelAll(1);
    result = 0;
    manager.ResetSpeedStats();
    const VersionMap& files = data.versionMaps[kUpdatePreDownloadVersion];
    // Files of one content share one target: each MD5 is fetched and counted once.
    std::set<std::string> batch;
    for (const auto& [name, entry] : files) {
        if (IsMd5Text(entry.md5)) batch.insert(entry.md5);
    }
    // remaining counts distinct MD5 texts: three files sharing two MD5s give 2, matching the
    // downloads actually started. Entries whose md5 is not MD5 text are neither counted nor
    // fetched.
    remaining = static_cast<int>(batch.size());
    // The set is emptied so the second loop can reuse it to start each MD5 once.
    batch.clear();
    int64_t total = 0;
    const std::string folder = VersionFolder();
    for (const auto& [name, entry] : files) {
        if (phase == PreDownloadFailed) break;  // a file reported failed at once ends the batch
        if (!IsMd5Text(entry.md5) || !batch.insert(entry.md5).second) continue;
        total += entry.size;
        manager.DownloadFile(name, JoinPath(folder, entry.md5), entry.md5, entry.size, PreDownloadFileDoneCallback,
                             PreDownloadProgressCallback, GetType(), 0, 0);
    }
    // totalBytes sums only the sizes of the MD5s actually started.
    manager.totalBytes = total;
    data.SendToMainWindow(MSG_DOWNLOAD_PROGRESS, static_cast<uint64_t>(total),
                          static_cast<uint64_t>(manager.doneBytes));
    SendPage(PreDlcPageDownload, PreDlcPhaseDownloading);
    SendStatusToGame(PreDlcStatusDownloading);
}

void PreDownloadState::OnFileDone(int code, const std::string& url, const std::string& fileError) {
    // After the error box is shown, late file results change nothing.
    if (errorShown_) return;
    if (code < 0) {
        Fail(fileError, url);
        // The job has failed: its other transfers stop now, keeping their progress for a later job.
        DownloadManager::Instance().CancelAll(1);
        return;
    }
    // When remaining reaches 0, the next OnUpdate's CheckFinished goes on.
    --remaining;
}

void PreDownloadState::OnProgress(double bytesPerSecond) { DownloadManager::Instance().AddSpeedSample(bytesPerSecond); }

void PreDownloadState::CheckFinished() {
    if (remaining > 0) return;
    const std::string folder = VersionFolder();
    const std::string tmpMap = JoinPath(folder, kTmpMapName);
    // The map says the folder is complete: the files it names are on the disk before it is.
    PlacedFiles placed;
    // Every named file is kept before the first flush, so a single FlushAndWait covers them and
    // their folder.
    for (const auto& [name, entry] : LauncherData::Instance().versionMaps[kUpdatePreDownloadVersion]) {
        if (IsMd5Text(entry.md5)) placed.Keep(JoinPath(folder, entry.md5));
    }
    const auto flushed = [&] {
        if (placed.Flush()) return true;
        Fail("PreDlc flush Failed", folder);
        return false;
    };
    if (!flushed()) return;
    // The tmp map exists only when pre-download was enabled. Without it, no move happens and the
    // folder finishes without a map.
    if (FileExists(tmpMap) && !placed.Move(tmpMap, JoinPath(folder, kMapName))) {
        // The folder is not finished without its map: the tmp map stays for a later job.
        Fail(std::string("PreDlc move map Failed:") + kMapName, tmpMap);
        return;
    }
    // A map whose rename a power loss may still undo has not finished the folder either.
    if (!flushed()) return;
    pendingFiles = false;
    result = PreDownloadFinishing;
    SetPhase(PreDownloadFinishing);
    // pendingFiles is cleared here, so Finish lists the folder and tells the game that the
    // pre-download is finished.
    DownloadManager::Instance().ReportStep("done");
}

void PreDownloadState::Finish() {
    LauncherData& data = LauncherData::Instance();
    result = 0;
    SetPhase(PreDownloadStopped);
    if (pendingFiles) {
        SendPage(PreDlcPageBefore, PreDlcPhaseChecking);
    } else {
        bool listed = false;
        // The folder name is added at most once.
        for (const std::string& folder : data.preDownloadFolders) listed = listed || folder == version_;
        if (!listed) data.preDownloadFolders.push_back(version_);
        SendPage(PreDlcPageFinish, PreDlcPhaseChecking);
        SendStatusToGame(PreDlcStatusFinished);
    }
    // Pre-download is switched off after either outcome, so the job does not start again by
    // itself.
    data.SetPreDownloadEnabled(false);
    End();
}

void PreDownloadFileDoneCallback(int /*tag*/, int code, const std::string& url, const std::string& message) {
    // The tag is ignored. A result that arrives after the job has ended finds preDownloadJob empty
    // and is dropped.
    if (State* job = LauncherData::Instance().preDownloadJob.get()) job->OnFileDone(code, url, message);
}

void PreDownloadRequestDoneCallback(int /*tag*/, int code, const std::string& url, const char* data, int size,
                                    const std::string& error) {
    if (State* job = LauncherData::Instance().preDownloadJob.get()) job->OnRequestDone(code, url, data, size, error);
}

void PreDownloadProgressCallback(int /*tag*/, double bytesPerSecond) {
    if (State* job = LauncherData::Instance().preDownloadJob.get()) job->OnProgress(bytesPerSecond);
}

// Any answer to the error box stops the job through a task posted to the worker.
void OnPreDownloadErrorClosed(int /*result*/) { LauncherData::Instance().StopPreDownload(); }
