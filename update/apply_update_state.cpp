#include "update/apply_update_state.h"

#include <algorithm>
#include <vector>

#include "core/launcher_data.h"
#include "core/pending_work.h"
#include "core/safe_names.h"
#include "core/window_messages.h"
#include "update/placed_files.h"
#include "update/road_handover.h"
#include "util/files.h"
#include "util/fonts.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

constexpr const char* kUnityResources = "VOSK_Data/Resources/unity_default_resources";
constexpr const char* kUnityResourcesCopy = "VOSK_Data/Resources/unity default resources";

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void CreateFoldersOf(const std::string& target) {
    std::string folder;
    std::string name;
    if (SplitPath(target, folder, name)) CreateDirectories(folder);
}

void AddOnce(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// What waits for the exit goes back to what waited before a launcher apply that failed, the restart prompt with it:
// the map stays, so nothing of this update may be offered or put in place.
void KeepPendingOfFailedApply(const PendingFlags& before, bool promptBefore, bool exeDownloaded) {
    LauncherData& data = LauncherData::Instance();
    data.pendingWork.Set(AfterFailedApply(before, exeDownloaded));
    data.promptLauncherRestart = promptBefore;
}

// The names of this version already in the game folder, a hint that spares downloads; a list left naming none
// is deleted, since the writer refuses an empty one and the old list would stand.
void KeepAppliedList(const std::string& path, const FileList& applied) {
    if (applied.fileList.empty()) DeleteFileAt(path);
    else (void)WriteFileList(path, applied);  // a list that stays unwritten only costs downloads
}

}  // namespace

void ApplyUpdateState::OnEnter(State* /*previous*/) {
    LauncherData::Instance().SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    result = 0;
    ApplyFiles();
}

void ApplyUpdateState::OnUpdate() {
    if (result == 0) return;
    if (result < 0) {
        HandOverFailure();
        return;
    }
    if (EnterGameOnceResourcesLoaded()) result = 0;
}

std::unique_ptr<State> CreateApplyUpdateState(const Road& road) {
    if (CurrentHandOver().applyUpdate) return CurrentHandOver().applyUpdate(road);
    return road.MakeApply();
}

ApplyLauncherFilesState::ApplyLauncherFilesState() : ApplyUpdateState(Road::Launcher()) {}

void ApplyLauncherFilesState::ApplyFiles() {
    LauncherData& data = LauncherData::Instance();
    std::vector<std::string> cefFiles = PassWaitingList(kCefListName);
    std::vector<std::string> fontFiles = PassWaitingList(kFontListName);
    const std::vector<std::string> cefWaiting = cefFiles;
    const std::vector<std::string> fontWaiting = fontFiles;
    PendingFlags before = data.pendingWork.Flags();
    before.launcherExe = before.launcherExe && FileExists(JoinPath(GetUpdateDir(), kLauncherExeName));
    before.cefFiles = !cefWaiting.empty();
    before.fonts = !fontWaiting.empty();
    data.pendingWork.Set(before);
    const bool promptBefore = data.promptLauncherRestart;
    bool exeDownloaded = false;
    std::string failed;
    PlacedFiles placed;

    for (const auto& [name, entry] : data.versionMaps[road_.updateKey]) {
        const std::string source = JoinPath(GetUpdateDir(), name);
        if (name == kLauncherExeName) {
            exeDownloaded = true;
            placed.Keep(source);
        } else if (name.rfind("cef", 0) == 0) {
            AddOnce(cefFiles, name);
            placed.Keep(source);
        } else if (EndsWith(name, ".ttf")) {
            AddOnce(fontFiles, name);
            placed.Keep(source);
        } else {
            const std::string target = JoinPath(GetBaseDir(), name);
            CreateFoldersOf(target);
            if (!IsSafeRelativeName(name) || !placed.Move(source, target)) {
                failed += " " + name;
                continue;
            }
            if (name == "resources.zip") data.SetResourcesChanged(1);
        }
    }

    // Every file the new map lists is on disk before the map is, and so are the lists of those that wait for
    // the exit: a map whose files no list would ever put in place is not promoted.
    if (failed.empty() && !placed.Flush()) failed = " flush";
    if (!failed.empty()) {
        // The map stays, so the new downloads wait for the next road; the lists still name what waits for the exit.
        KeepPendingOfFailedApply(before, promptBefore, exeDownloaded);
        error = "Apply Failed";
        detail = failed;
        result = -1;
        return;
    }
    // A waiting file that the new map no longer names would never be put in place.
    const auto unnamed = [&remote = data.versionMaps[road_.remoteKey], &update = data.versionMaps[road_.updateKey]](
                             const std::string& name) { return !remote.contains(name) && !update.contains(name); };
    std::erase_if(cefFiles, unnamed);
    std::erase_if(fontFiles, unnamed);
    std::string unwritten;
    if (!WriteWaitingList(kCefListName, cefFiles)) unwritten += std::string(" ") + kCefListName;
    if (!WriteWaitingList(kFontListName, fontFiles)) unwritten += std::string(" ") + kFontListName;
    if (!unwritten.empty()) {
        // The map stays: both lists go back to what waited before this update (a failed write keeps that list).
        (void)WriteWaitingList(kCefListName, cefWaiting);
        (void)WriteWaitingList(kFontListName, fontWaiting);
        KeepPendingOfFailedApply(before, promptBefore, exeDownloaded);
        error = "Apply Failed";
        detail = unwritten;
        result = -1;
        return;
    }
    // Recorded before the map names the new files, so an exit right after the promotion takes them.
    data.pendingWork.Set({before.launcherExe || exeDownloaded, !cefFiles.empty(), !fontFiles.empty()});
    if (exeDownloaded) data.promptLauncherRestart = true;
    if (!PromoteTmpMapFile(road_.TmpMapPath(), road_.MapPath())) {
        // Under the old map the new bytes are not the update: the lists keep them, the exit puts none in place.
        KeepPendingOfFailedApply(before, promptBefore, exeDownloaded);
    } else {
        data.LoadLauncherVersion();
    }
    result = 1;
}

ApplyGameFilesState::ApplyGameFilesState() : ApplyUpdateState(Road::Game()) {}

void ApplyGameFilesState::ApplyFiles() {
    LauncherData& data = LauncherData::Instance();
    const std::string gamePath = road_.BaseFolder();
    const std::string remoteVersion = data.Snapshot().remoteGameVersion;
    const std::string listPath = JoinPath(GetUpdateDir(), "apply_list.txt");
    FileList applied;
    if (ReadFileList(listPath, applied) && applied.version != remoteVersion) applied.fileList.clear();
    applied.version = remoteVersion;
    std::string failed;
    PlacedFiles placed;

    for (const auto& [name, entry] : data.versionMaps[road_.updateKey]) {
        // The launcher's own executable is never taken from the game's files.
        if (name == kLauncherExeName) continue;
        const std::string source = JoinPath(GetUpdateDir(), name);
        const std::string target = JoinPath(gamePath, name);
        CreateFoldersOf(target);
        if (gamePath.empty() || !IsSafeRelativeName(name) || !placed.Move(source, target)) {
            failed += " " + name;
            continue;
        }
        if (name == kUnityResources && !CopyFileOver(target, JoinPath(gamePath, kUnityResourcesCopy))) {
            // Listed as applied, the file in place would be skipped by the next road and its copy never made.
            std::erase(applied.fileList, name);
            failed += " " + name;
            continue;
        }
        AddOnce(applied.fileList, name);
    }

    // Applied files are on disk before a list or a map names them; a list names none that are not.
    if (!placed.Flush()) {
        applied.fileList.clear();
        failed += " flush";
    }
    if (!failed.empty()) {
        // Without the list the next road fetches the moved files again; it skips none that are not in place.
        KeepAppliedList(listPath, applied);
        error = "Apply Failed";
        detail = failed;
        result = -1;
        return;
    }
    if (!gamePath.empty() &&
        PromoteTmpMapFile(JoinPath(gamePath, road_.tmpMapName), JoinPath(gamePath, road_.mapName))) {
        DeleteFileAt(listPath);
        data.LoadGameVersion();
    } else {
        KeepAppliedList(listPath, applied);
    }
    result = 1;
}
