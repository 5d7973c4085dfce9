#include "core/pending_work.h"

#include <memory>
#include <utility>

#include "core/safe_names.h"
#include "util/files.h"
#include "util/json.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

// The local launcher map: the update road promotes it only once the files it names are complete in update.
// Empty when it cannot be read.
VersionMap LocalLauncherMap() {
    std::string text;
    std::string error;
    VersionMap map;
    if (!ReadTextFile(JoinPath(GetBaseDir(), "launcher_version_map.txt"), text)) return {};
    if (!ParseVersionMap(text, map, error)) return {};
    return map;
}

// Whether the file holds the bytes the map gives its name.
bool MatchesMapEntry(const VersionMap& map, const std::string& name, const std::string& path) {
    auto entry = map.find(name);
    std::string md5;
    int64_t size = 0;
    return entry != map.end() && FileMd5(path, md5, size) && md5 == entry->second.md5;
}

// The map is read when a name first asks for it: most starts and exits have nothing pending and read nothing.
std::shared_ptr<std::optional<VersionMap>> LazyLauncherMap() { return std::make_shared<std::optional<VersionMap>>(); }

const VersionMap& Loaded(std::optional<VersionMap>& map) {
    if (!map.has_value()) map = LocalLauncherMap();
    return *map;
}

void ApplyPendingCefFiles() {
    const VersionMap map = LocalLauncherMap();
    // Other bytes under that name are a later download, perhaps cut short: they stay in update with their resume
    // record, and the road lists the file again once it is complete.
    const auto apply = [&map](const std::string& name, const PendingFile& file) {
        if (!MatchesMapEntry(map, name, file.source)) return false;
        const std::string& target = file.targets[0];
        std::string folder;
        std::string leaf;
        if (SplitPath(target, folder, leaf)) CreateDirectories(folder);
        const bool program = name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
        if (!CopyFileOver(file.source, target, program)) return false;
        // A record beside a complete file is for other content; without the file it would misguide a resume.
        // A copy that cannot be deleted stays listed, to be placed and deleted again at a later exit.
        return DeleteFileAt(file.source + ".cfg") && DeleteFileAt(file.source);
    };
    PassPendingList(PendingListPath(kCefListName), PendingCefFile, apply, LauncherMapOwed());
}

}  // namespace

PendingFlags PendingWork::Flags() const {
    std::lock_guard<std::mutex> hold(lock_);
    return flags_;
}

void PendingWork::Set(const PendingFlags& flags) {
    std::lock_guard<std::mutex> hold(lock_);
    flags_ = flags;
}

void PendingWork::ReadAtStart() {
    PendingFlags flags;
    // A name that can never be applied starts no second stage.
    flags.cefFiles = !PendingNames(PendingListPath(kCefListName), PendingCefFile).empty();
    flags.fonts = !PendingNames(PendingListPath(kFontListName), PendingFontFile).empty();
    std::lock_guard<std::mutex> hold(lock_);
    flags_ = flags;
    launcherExeJudged_ = false;
}

void PendingWork::LauncherExeJudged(bool waits) {
    std::lock_guard<std::mutex> hold(lock_);
    launcherExeJudged_ = true;
    flags_.launcherExe = flags_.launcherExe || waits;
}

bool PendingWork::LauncherExeWasJudged() const {
    std::lock_guard<std::mutex> hold(lock_);
    return launcherExeJudged_;
}

bool PendingWork::TakeLauncherExe() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(flags_.launcherExe, false);
}

PendingFlags AfterFailedApply(const PendingFlags& before, bool launcherExeDownloaded) {
    PendingFlags after = before;
    after.launcherExe = before.launcherExe && !launcherExeDownloaded;
    return after;
}

std::string PendingListPath(const std::string& listName) { return JoinPath(GetUpdateDir(), listName); }

std::optional<PendingFile> PendingCefFile(const std::string& name) {
    if (!IsSafeRelativeName(name)) return std::nullopt;
    return PendingFile{JoinPath(GetUpdateDir(), name), {JoinPath(GetBaseDir(), name)}};
}

PendingFileOf PendingFileOfList(const std::string& listName) {
    return listName == kFontListName ? PendingFileOf(PendingFontFile) : PendingFileOf(PendingCefFile);
}

std::vector<std::string> PassWaitingList(const std::string& listName, const PendingOwed& owed) {
    return PassPendingList(PendingListPath(listName), PendingFileOfList(listName), {}, owed);
}

bool WriteWaitingList(const std::string& listName, const std::vector<std::string>& names) {
    return WritePendingList(PendingListPath(listName), names);
}

PendingFontCheck LauncherMapCheck() {
    auto map = LazyLauncherMap();
    return
        [map](const std::string& name, const std::string& path) { return MatchesMapEntry(Loaded(*map), name, path); };
}

PendingOwed LauncherMapOwed() {
    auto map = LazyLauncherMap();
    return [map](const std::string& name) {
        const VersionMap& local = Loaded(*map);
        return local.contains(name) && !MatchesMapEntry(local, name, JoinPath(GetBaseDir(), name));
    };
}

std::vector<PendingFileToFind> ListedFilesToFind(const VersionMap& local) {
    std::vector<PendingFileToFind> files;
    for (const char* listName : {kCefListName, kFontListName}) {
        std::vector<std::string> names;
        ReadJsonStringList(PendingListPath(listName), names);
        for (const std::string& name : names) {
            auto entry = local.find(name);
            if (!IsSafeRelativeName(name) || entry == local.end()) continue;
            files.push_back({name, entry->second, {JoinPath(GetUpdateDir(), name), JoinPath(GetBaseDir(), name)}});
        }
    }
    return files;
}

std::vector<PendingFileToFind> LauncherExeToFind(const VersionMap& local) {
    auto entry = local.find(kLauncherExeName);
    const std::string waiting = JoinPath(GetUpdateDir(), kLauncherExeName);
    if (entry == local.end() || !FileExists(waiting)) return {};
    // The map is promoted only after a verified update, so its entry for launcher.exe is that of the new launcher.
    return {{kLauncherExeName, entry->second, {waiting}},
            {kLauncherExeName, entry->second, {JoinPath(GetBaseDir(), kLauncherExeName)}}};
}

bool LauncherExeWaits(const std::vector<bool>& held) { return held.size() == 2 && held[0] && !held[1]; }

bool LauncherExeWaitsInUpdate() {
    const VersionMap local = LocalLauncherMap();
    std::vector<bool> held;
    for (const PendingFileToFind& file : LauncherExeToFind(local)) {
        held.push_back(MatchesMapEntry(local, file.name, file.places[0]));
    }
    return LauncherExeWaits(held);
}

void ApplyPendingWork(const std::string& source, const std::string& target) {
    if (!source.empty() && !target.empty()) (void)CopyFileOver(source, target, true);
    ApplyPendingCefFiles();
    ApplyPendingFonts(LauncherMapCheck(), LauncherMapOwed());
}
