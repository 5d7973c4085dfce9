#include "update/download_files_state.h"

#include <filesystem>
#include <map>

#include "core/launcher_data.h"
#include "core/pending_work.h"
#include "core/safe_names.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "download/engine_messages.h"
#include "download/resume_file.h"
#include "download/telemetry_actions.h"
#include "update/apply_update_state.h"
#include "update/road_handover.h"
#include "update/state_download_callbacks.h"
#include "util/files.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// A move that falls back to a copy which leaves the source in place.
bool MoveOrCopy(const std::string& source, const std::string& target) {
    return MoveFileOver(source, target) || CopyFileOver(source, target);
}

// A complete pre-downloaded file is trusted only when it is the entry's content.
bool MatchesEntry(const std::string& path, const std::string& md5, int64_t size) {
    std::error_code ec;
    const auto actual = std::filesystem::file_size(path, ec);
    if (ec || static_cast<int64_t>(actual) != size) return false;
    std::string digest;
    int64_t hashed = 0;
    return FileMd5(path, digest, hashed) && digest == md5;
}

// The version's pre-download folder when the road may use it, else empty.
std::string UsablePreDownloadFolder(const Road& road) {
    if (!road.usesPreDownload) return {};
    LauncherData& data = LauncherData::Instance();
    const std::string version = data.Snapshot().remoteGameVersion;
    if (!IsVersionFolderName(version)) return {};
    const std::string folder = JoinPath(GetPreDownloadDir(), version);
    return DirectoryExists(folder) ? folder : std::string();
}

// A complete copy whose size fits is checked a slice per tick; any other copy costs nothing to judge.
bool NeedsCheck(const std::string& preDownloadFolder, const FileEntry& entry) {
    if (preDownloadFolder.empty() || !IsMd5Text(entry.md5)) return false;
    const std::string source = JoinPath(preDownloadFolder, entry.md5);
    std::error_code ec;
    const auto size = std::filesystem::file_size(source, ec);
    return !ec && static_cast<int64_t>(size) == entry.size && !FileExists(ResumeFilePath(source));
}

}  // namespace

bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder, const std::string& name,
                         const std::string& md5, int64_t size, bool keepSource, bool sourceChecked) {
    // A source that a later entry of the same content still needs is copied, not moved.
    const auto take = [keepSource](const std::string& from, const std::string& to) {
        return keepSource ? CopyFileOver(from, to) : MoveOrCopy(from, to);
    };
    if (!IsMd5Text(md5) || !IsSafeRelativeName(name)) return false;
    const std::string source = JoinPath(preDownloadFolder, md5);
    const std::string sourceResume = ResumeFilePath(source);
    const std::string target = JoinPath(updateFolder, name);
    const std::string targetResume = ResumeFilePath(target);
    if (!FileExists(source)) return false;
    const bool sourcePartial = FileExists(sourceResume);
    if (!sourcePartial && !sourceChecked && !MatchesEntry(source, md5, size)) return false;

    if (!FileExists(target)) {
        std::string folder;
        std::string file;
        if (SplitPath(target, folder, file)) CreateDirectories(folder);
        if (!take(source, target)) return false;
        if (!sourcePartial) return true;
        take(sourceResume, targetResume);
        return false;
    }
    if (HasResumeFile(target, md5)) {
        // A partial download of this content: only a complete copy replaces it.
        if (sourcePartial) return false;
        DeleteFileAt(target);
        if (!take(source, target)) return false;
        DeleteFileAt(targetResume);
        return true;
    }
    if (!FileExists(targetResume)) {
        // A stray file without a record: a complete copy of the entry is worth more; a partial one is not.
        if (sourcePartial) return false;
        DeleteFileAt(target);
        return take(source, target);
    }
    // A record of other content, or one that does not read: the pre-download's copy is worth more.
    DeleteFileAt(target);
    if (!take(source, target)) return false;
    DeleteFileAt(targetResume);
    if (!sourcePartial) return true;
    take(sourceResume, targetResume);
    return false;
}

void OnPreDownloadUnfinishedClosed() {
    LauncherData::Instance().SendToMainWindow(MSG_PREDLC_PAGE, PreDlcPageNone, PreDlcPhaseChecking);
}

DownloadFilesState::DownloadFilesState(const Road& road) : RoadState(road) {}

void DownloadFilesState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    DownloadManager& manager = DownloadManager::Instance();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    const VersionMap& files = data.versionMaps[road_.updateKey];
    result = 0;
    manager.baseUrls = manager.cdnUrls;
    manager.CancelAll(0);

    preDownloadFolder_ = UsablePreDownloadFolder(road_);
    if (!preDownloadFolder_.empty() && FileExists(JoinPath(preDownloadFolder_, "tmp_predownload_version_map.txt"))) {
        ShowPreDownloadUnfinishedNotice(OnPreDownloadUnfinishedClosed);
    }
    manager.ResetSpeedStats();
    queued = 0;
    done = 0;
    checks_.clear();
    hashing_.reset();
    int64_t total = 0;
    std::map<std::string, int> usesLeft;  // entries per content still to be taken
    for (const auto& [name, entry] : files) ++usesLeft[entry.md5];
    for (const auto& [name, entry] : files) {
        if (result < 0) break;  // a file reported failed at once ends the batch
        const bool keepSource = --usesLeft[entry.md5] > 0;
        if (!road_.fetchesLauncherExe && name == kLauncherExeName) continue;
        total += entry.size;
        if (NeedsCheck(preDownloadFolder_, entry)) {
            checks_.push_back({name, entry, keepSource});
        } else if (preDownloadFolder_.empty() ||
                   !TakeFromPreDownload(preDownloadFolder_, GetUpdateDir(), name, entry.md5, entry.size, keepSource)) {
            Queue(name, entry);
        }
    }
    manager.totalBytes = total;
    data.SendToMainWindow(MSG_DOWNLOAD_PROGRESS, static_cast<uint64_t>(total),
                          static_cast<uint64_t>(manager.doneBytes));
}

void DownloadFilesState::Queue(const std::string& name, const FileEntry& entry) {
    ++queued;
    DownloadManager::Instance().DownloadFile(name, JoinPath(GetUpdateDir(), name), entry.md5, entry.size,
                                             StateFileDoneCallback, StateProgressCallback, GetType(), 0, 0);
}

// One slice of the front copy per tick, held while the player pauses. A copy that does not match is fetched;
// the bytes it counted are taken back first.
void DownloadFilesState::CheckPreDownloadedCopies() {
    constexpr int64_t kSliceBytes = 4 << 20;
    DownloadManager& manager = DownloadManager::Instance();
    if (manager.IsPaused()) return;
    const PendingCheck& front = checks_.front();
    if (!hashing_) hashing_ = std::make_unique<SlicedFileMd5>(JoinPath(preDownloadFolder_, front.entry.md5));
    manager.AddDoneBytes(hashing_->HashSlice(kSliceBytes));
    if (!hashing_->Finished()) return;
    const int64_t counted = hashing_->Hashed();
    const bool matches = !hashing_->Failed() && counted == front.entry.size && hashing_->HexDigest() == front.entry.md5;
    hashing_.reset();
    const PendingCheck check = front;
    checks_.pop_front();
    if (matches && TakeFromPreDownload(preDownloadFolder_, GetUpdateDir(), check.name, check.entry.md5,
                                       check.entry.size, check.keepSource, true)) {
        return;
    }
    manager.AddDoneBytes(-counted);
    Queue(check.name, check.entry);
}

void DownloadFilesState::OnFileDone(int code, const std::string& url, const std::string& message) {
    if (code < 0) {
        result = -1;
        error = message;
        detail = url;
        // The road has failed: its other transfers stop now, keeping their progress for the retry.
        DownloadManager& manager = DownloadManager::Instance();
        manager.CancelAll(manager.DownloadMode());
        return;
    }
    ++done;
}

void DownloadFilesState::OnUpdate() {
    LauncherData& data = LauncherData::Instance();
    if (result < 0) {
        HandOverFailure();
        return;
    }
    if (!checks_.empty()) CheckPreDownloadedCopies();
    if (!checks_.empty() || done < queued) return;
    DownloadManager& manager = DownloadManager::Instance();
    manager.ReportStep("done");
    manager.ReportDetail(data.installLog.firstInstall ? kDetailFirstInstallDownloaded : kDetailUpdateDownloaded);
    data.ChangeState(CreateApplyUpdateState(road_));
}

void DownloadFilesState::OnExit(State* /*next*/) {
    queued = 0;
    done = 0;
    checks_.clear();
    hashing_.reset();
}
