#include "update/prepare_state.h"

#include <memory>
#include <vector>

#include "core/launcher_data.h"
#include "core/pending_work.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "update/check_version_state.h"
#include "update/executable_hash.h"
#include "update/gate_request.h"
#include "update/pending_files_check.h"
#include "update/predownload_state.h"
#include "update/request_remote_state.h"
#include "update/road_handover.h"
#include "update/state_download_callbacks.h"
#include "util/files.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// Bytes the check of waiting files hashes per tick; a file looked at costs at least this part of them.
constexpr int64_t kSliceBytes = 4 << 20;
constexpr int64_t kFileCost = 64 << 10;

}  // namespace

PrepareState::PrepareState(const Road& road) : RoadState(road), hashing_(DownloadManager::Instance().Hasher()) {}

void PrepareState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    EndPreDownloadJob();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    hashQueue.clear();
    hashing_.Clear();
    hashTotal = 0;
    hashedFiles_ = 0;
    reportedPercent_ = -1;
    localKey = road_.localKey;
    remoteKey = road_.remoteKey;
    mapPath = road_.MapPath();
    tmpMapPath = road_.TmpMapPath();
    PrepareRoad();
    result = 0;
    // Only the version check reads the executable's entry: it is hashed while the servers answer, and so are
    // the first of the queued files.
    if (road_.checksExecutable) ExecutableHash::Start(JoinPath(GetBaseDir(), kLauncherExeName));
    hashing_.Feed(hashQueue);
    DownloadManager& manager = DownloadManager::Instance();
    manager.baseUrls = manager.gateUrls;
    manager.DownloadMemory(BuildGateUrl(), "", StateRequestDoneCallback, GetType());
}

void PrepareState::EndPreDownloadJob() {
    LauncherData& data = LauncherData::Instance();
    if (!data.preDownloadJob) return;
    if (data.preDownloadJobPhase == PreDownloadDownloading) {
        // The run takes the transfers over; the job's resume files keep its progress.
        DownloadManager& manager = DownloadManager::Instance();
        manager.ReportStep("pause");
        manager.CancelAll(0);
        data.EnablePreDownloadUnlessPaused();
        data.SendToMainWindow(MSG_PREDLC_PAGE, static_cast<uint64_t>(int64_t{PreDlcPageUnchanged}),
                              static_cast<uint64_t>(int64_t{PreDlcPhasePaused}));
        data.SendToGameWindow(MSG_PREDLC_STATUS, 0, PreDlcStatusPaused);
    }
    data.preDownloadJob->OnExit(nullptr);
    data.preDownloadJob.reset();
    data.PublishRunStatus();
}

void PrepareState::LoadLocalMap() {
    std::string text;
    std::string error;
    // Whatever an earlier road, the pre-download or the idle poll left here may name files deleted since:
    // without the map file only the disk counts.
    VersionMap& local = LauncherData::Instance().ResetVersionMap(localKey);
    loadedLocalMap_ = ReadTextFile(mapPath, text) && ParseVersionMap(text, local, error);
}

PrepareLauncherState::PrepareLauncherState() : PrepareState(Road::Launcher()) {}

void PrepareLauncherState::OnRequestDone(int code, const std::string& url, const char* data, int size,
                                         const std::string& error) {
    OnLauncherGateReply(code, url, data, size, error);
}

void PrepareLauncherState::PrepareRoad() {
    LauncherData& data = LauncherData::Instance();
    if (!DirectoryExists(GetUpdateDir())) CreateDirectories(GetUpdateDir());
    if (!DirectoryExists(GetExceptionDir())) CreateDirectories(GetExceptionDir());
    data.SetResourcesChanged(0);
    LoadLocalMap();
    // A pending file whose bytes were lost is fetched again; judged on the ticks before the version check.
    if (loadedLocalMap_) pendingCheck_ = std::make_unique<PendingFilesCheck>(data.versionMaps[localKey]);
    if (!loadedLocalMap_) {
        basePath = GetBaseDir();
        for (const char* name :
             {"resources.zip", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"}) {
            hashQueue.push_back(JoinPath(basePath, name));
        }
        std::vector<std::string> files;
        ListFilesRecursive(JoinPath(basePath, "cef"), files, {});
        hashQueue.insert(hashQueue.end(), files.begin(), files.end());
        hashTotal = static_cast<int>(hashQueue.size());
    }
}

PrepareGameState::PrepareGameState() : PrepareState(Road::Game()) {}

void PrepareGameState::OnRequestDone(int code, const std::string& url, const char* data, int size,
                                     const std::string& error) {
    OnGameGateReply(code, url, data, size, error);
}

void PrepareGameState::PrepareRoad() {
    LauncherData& data = LauncherData::Instance();
    const std::string game = data.GameFolder();
    const std::string resources = JoinPath(game, "VOSK_Data/Resources/unity_default_resources");
    const std::string spaced = JoinPath(game, "VOSK_Data/Resources/unity default resources");
    // A copy that fails leaves no part file and is tried again at the next road.
    if (!game.empty() && FileExists(resources) && !FileExists(spaced)) (void)CopyFileOver(resources, spaced);
    LoadLocalMap();
    if (!loadedLocalMap_ && !game.empty()) {
        basePath = game;
        std::vector<std::string> files;
        ListFilesRecursive(basePath, files, {"save", "update", "exception", "cef_temp"});
        hashQueue.assign(files.begin(), files.end());
        hashTotal = static_cast<int>(hashQueue.size());
    }
    gateMapReceived = false;
}

bool PrepareState::HashQueuedFiles() {
    for (const QueuedFileHashes::Hashed& hashed : hashing_.TakeFinished()) {
        StoreHashed(hashed);
        ReportHashProgress();
    }
    hashing_.Feed(hashQueue);
    return hashQueue.empty() && hashing_.Pending() == 0;
}

void PrepareState::StoreHashed(const QueuedFileHashes::Hashed& hashed) {
    const std::string prefix = NormalizePath(basePath, true);
    if (!hashed.entry || hashed.path.compare(0, prefix.size(), prefix) != 0) return;
    std::string key = hashed.path.substr(prefix.size());
    for (char& c : key) {
        if (c == '\\') c = '/';
    }
    LauncherData::Instance().versionMaps[localKey][key] = *hashed.entry;
}

// Only a new percent is sent: each message repaints the window, and a large folder has thousands of files.
void PrepareState::ReportHashProgress() {
    // Whole numbers: a fraction in floating point gives 62 for the seventh of ten files.
    ++hashedFiles_;
    const int64_t percent = hashedFiles_ * 90 / hashTotal;
    if (percent == reportedPercent_) return;
    reportedPercent_ = percent;
    LauncherData::Instance().SendToMainWindow(MSG_CHECK_PROGRESS, 0, static_cast<uint64_t>(percent));
}

void PrepareState::OnUpdate() {
    LauncherData& data = LauncherData::Instance();
    if (pendingCheck_ && !pendingCheck_->Advance(data.versionMaps[localKey], kSliceBytes, kFileCost)) return;
    if (!HashQueuedFiles()) return;
    if (result > 0) {
        if (gateMapReceived) {
            data.ChangeState(std::make_unique<CheckVersionState>(road_));
        } else {
            data.ChangeState(std::make_unique<RequestRemoteState>(road_));
        }
    } else if (result < 0) {
        HandOverFailure();
    }
}

void PrepareState::OnExit(State* /*next*/) {
    hashQueue.clear();
    hashing_.Clear();
    hashTotal = 0;
}
