#include "update/check_version_state.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/launcher_data.h"
#include "core/second_stage.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "update/download_files_state.h"
#include "update/executable_hash.h"
#include "update/road_handover.h"
#include "update/tmp_map_file.h"
#include "util/files.h"
#include "util/paths.h"

CheckVersionState::CheckVersionState(const Road& road) : RoadState(road) {}

void CheckVersionState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    localKey = road_.localKey;
    remoteKey = road_.remoteKey;
    updateKey = road_.updateKey;
    tmpMapPath = road_.TmpMapPath();
    mapPath = road_.MapPath();
    localOnly.clear();
    if (road_.checksExecutable) ExecutableHash::TakeInto(data.versionMaps[localKey], kLauncherExeName);
    DiffVersionMaps(data.versionMaps[localKey], data.versionMaps[remoteKey], data.versionMaps[updateKey], localOnly);
    data.SendToMainWindow(MSG_CHECK_PROGRESS, 0, 100);
    result = 1;
}

namespace {

// Bytes hashed per tick; a file looked at costs at least this part of them, so that a long list of small
// files is spread too.
constexpr int64_t kSliceBytes = 4 << 20;
constexpr int64_t kFileCost = 64 << 10;

bool HasEntrySize(const std::string& path, const FileEntry& entry) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && static_cast<int64_t>(size) == entry.size;
}

}  // namespace

// Files of the version being installed that an interrupted apply already moved need no second download;
// a list of another version is stale.
void CheckVersionState::ListAppliedFiles() {
    appliedListed_ = true;
    LauncherData& data = LauncherData::Instance();
    const std::string listPath = JoinPath(GetUpdateDir(), "apply_list.txt");
    FileList applied;
    if (!ReadFileList(listPath, applied)) return;
    const std::string remoteVersion = data.Snapshot().remoteGameVersion;
    const std::string gamePath = data.GameFolder();
    if (applied.version != remoteVersion) {
        DeleteFileAt(listPath);
        return;
    }
    if (gamePath.empty()) return;
    for (const std::string& name : applied.fileList) appliedChecks_.push_back({name, JoinPath(gamePath, name)});
}

// The same version text may be published again with other bytes, so a listed file is skipped only when the
// game folder holds what the new map names; its size is asked first, so that a file of another size is never
// read.
void CheckVersionState::JudgeFrontAppliedFile(int64_t& budget) {
    VersionMap& update = LauncherData::Instance().versionMaps[updateKey];
    const AppliedCheck& front = appliedChecks_.front();
    auto found = update.find(front.name);
    if (!hashing_) {
        budget -= kFileCost;
        if (found == update.end() || !HasEntrySize(front.path, found->second)) {
            appliedChecks_.pop_front();
            return;
        }
        hashing_ = std::make_unique<SlicedFileMd5>(front.path);
    }
    budget -= hashing_->HashSlice(std::max<int64_t>(budget, 1));
    if (!hashing_->Finished()) return;
    const bool matches = found != update.end() && !hashing_->Failed() && hashing_->Hashed() == found->second.size &&
                         hashing_->HexDigest() == found->second.md5;
    hashing_.reset();
    if (matches) update.erase(found);
    appliedChecks_.pop_front();
}

bool CheckVersionState::ForgetAppliedFiles() {
    if (!appliedListed_) ListAppliedFiles();
    // A slice per tick, so that the worker's other tasks (a quit among them) run in between.
    for (int64_t budget = kSliceBytes; budget > 0 && !appliedChecks_.empty();) JudgeFrontAppliedFile(budget);
    return appliedChecks_.empty();
}

void CheckVersionState::DropUnlistedResources() {
    auto found = std::find(localOnly.begin(), localOnly.end(), "resources.zip");
    if (found == localOnly.end()) return;
    localOnly.erase(found);
    const std::string archive = JoinPath(GetBaseDir(), "resources.zip");
    if (!FileExists(archive)) return;
    DeleteFileAt(archive);
    LauncherData::Instance().SetResourcesChanged(-1);
}

// The tmp map goes only once the local map holds its bytes, so a failed write keeps the update unfinished
// instead of losing the new map; and only the map this run fetched is promoted.
bool CheckVersionState::PromoteTmpMap() {
    return !tmpMapPath.empty() && !mapPath.empty() &&
           PromoteTmpMapOfRun(tmpMapPath, mapPath, LauncherData::Instance().versionMaps[remoteKey]);
}

void CheckVersionState::OnUpdate() {
    if (result == 0) return;
    LauncherData& data = LauncherData::Instance();
    if (road_.recordsAppliedFiles && !ForgetAppliedFiles()) return;
    if (road_.carriesSkinArchive) DropUnlistedResources();
    if (!data.versionMaps[updateKey].empty()) {
        data.ChangeState(std::make_unique<DownloadFilesState>(road_));
        return;
    }
    const bool promoted = PromoteTmpMap();
    road_.ReloadLocalVersion();
    // The list names files an interrupted apply moved; only the promoted map makes them part of the install.
    const std::string listPath = JoinPath(GetUpdateDir(), "apply_list.txt");
    if (road_.recordsAppliedFiles && promoted && FileExists(listPath)) DeleteFileAt(listPath);
    if (EnterGameOnceResourcesLoaded()) result = 0;
}

void CheckVersionState::OnExit(State* /*next*/) {
    localOnly.clear();
    appliedChecks_.clear();
    hashing_.reset();
}
