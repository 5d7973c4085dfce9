#include "update/download_files_state.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "core/launcher_data.h"
#include "core/safe_names.h"
#include "core/version_keys.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "download/engine_messages.h"
#include "download/resume_file.h"
#include "update/road_handover.h"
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

// The version's pre-download folder when the game road may use it, else empty.
std::string UsablePreDownloadFolder(int mode) {
    if (mode == 0) return {};
    LauncherData& data = LauncherData::Instance();
    std::string version;
    {
        std::lock_guard<std::mutex> hold(data.dataLock);
        version = data.remoteGameVersion;
    }
    if (!IsVersionFolderName(version)) return {};
    const std::string folder = JoinPath(GetPreDownloadDir(), version);
    return DirectoryExists(folder) ? folder : std::string();
}

}  // namespace

bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder,
                         const std::string& name, const std::string& md5, int64_t size, bool keepSource) {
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
    if (!sourcePartial && !MatchesEntry(source, md5, size)) return false;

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
    if (!FileExists(targetResume)) return false;  // the download judges the file that is there
    // A record of other content, or one that does not read: the pre-download's copy is worth more.
    DeleteFileAt(target);
    if (!take(source, target)) return false;
    DeleteFileAt(targetResume);
    if (!sourcePartial) return true;
    take(sourceResume, targetResume);
    return false;
}

void OnPreDownloadUnfinishedClosed() { LauncherData::Instance().SendToMainWindow(MSG_PREDLC_PAGE, 0, 0); }

DownloadFilesState::DownloadFilesState(int mode) : State(mode) {}

void DownloadFilesState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    DownloadManager& manager = DownloadManager::Instance();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    const VersionMap& files = data.versionMaps[mode != 0 ? kUpdateGameVersion : kUpdateLauncherVersion];
    result = 0;
    manager.baseUrls = manager.cdnUrls;
    manager.CancelAll(0);

    const std::string preDownloadFolder = UsablePreDownloadFolder(mode);
    if (!preDownloadFolder.empty() && FileExists(JoinPath(preDownloadFolder, "tmp_predownload_version_map.txt"))) {
        ShowPreDownloadUnfinishedNotice(OnPreDownloadUnfinishedClosed);
    }
    manager.ResetSpeedStats();
    queued = 0;
    done = 0;
    int64_t total = 0;
    std::map<std::string, int> usesLeft;  // entries per content still to be taken
    for (const auto& [name, entry] : files) ++usesLeft[entry.md5];
    for (const auto& [name, entry] : files) {
        if (result < 0) break;  // a file reported failed at once ends the batch
        const bool keepSource = --usesLeft[entry.md5] > 0;
        // The game road never applies a launcher.exe; fetching one would overwrite the launcher's own pending one.
        if (mode != 0 && name == "launcher.exe") continue;
        const std::string target = JoinPath(GetUpdateDir(), name);
        if (!preDownloadFolder.empty() &&
            TakeFromPreDownload(preDownloadFolder, GetUpdateDir(), name, entry.md5, entry.size, keepSource)) {
            continue;
        }
        ++queued;
        total += entry.size;
        manager.DownloadFile(name, target, entry.md5, entry.size, StateFileDoneCallback, StateProgressCallback,
                             GetType(), 0, 0);
    }
    manager.totalBytes = total;
    data.SendToMainWindow(MSG_DOWNLOAD_PROGRESS, static_cast<uint64_t>(total),
                          static_cast<uint64_t>(manager.doneBytes));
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
        data.ChangeState(mode != 0 ? CreateExceptionState(error, detail) : CreateEnterGameState());
        return;
    }
    if (done < queued) return;
    DownloadManager& manager = DownloadManager::Instance();
    manager.ReportStep("done");
    manager.ReportDetail(data.installLog.firstInstall ? "17" : "22");
    data.ChangeState(CreateApplyUpdateState(mode));
}

void DownloadFilesState::OnExit(State* /*next*/) {
    queued = 0;
    done = 0;
}
