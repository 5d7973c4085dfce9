#include "core/second_stage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/launcher_data.h"
#include "core/safe_names.h"
#include "core/version_map.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "util/files.h"
#include "util/fonts.h"
#include "util/json.h"
#include "util/md5.h"
#include "util/paths.h"
#include "util/process.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr auto kLauncherExitLimit = 60s;
// The launcher that started the run has ended by then; one that still holds the lock is another run,
// which will not end soon.
constexpr auto kLockWaitLimit = 5s;
constexpr auto kProbePeriod = 50ms;
constexpr int kRefusedExitCode = 2;

struct RestartRecord {
    std::mutex lock;
    bool recorded = false;
    std::string program;
    bool takeNewExecutable = false;
    // A recorded restart that no second stage took.
    std::string owedProgram;
};

RestartRecord& Restart() {
    static RestartRecord record;
    return record;
}

// An argument path made absolute against the launcher folder, for comparing; empty stays empty.
fs::path Absolute(const std::string& path, const fs::path& folder) {
    if (path.empty()) return {};
    fs::path given(path);
    return (given.is_absolute() ? given : folder / given).lexically_normal();
}

bool SameArgument(const std::string& given, const fs::path& expected, const fs::path& folder) {
    return Absolute(given, folder) == expected.lexically_normal();
}

// The second stage acts only for the arguments its launcher gives it: nothing else is ever copied over
// the launcher or started.
bool SecondStageArgumentsAccepted(const std::vector<std::string>& args) {
    if (args.size() != 5 || args[1] != "replace") return false;
    fs::path self(platform::ExecutablePath());
    if (self.filename() != kSecondStageExeName) return false;
    fs::path folder = self.parent_path();
    std::error_code error;
    if (!fs::is_regular_file(folder / kLauncherExeName, error)) return false;

    const std::string& source = args[2];
    const std::string& target = args[3];
    const std::string& program = args[4];
    bool bothEmpty = source.empty() && target.empty();
    bool takesNew = SameArgument(source, folder / "update" / kLauncherExeName, folder) &&
                    SameArgument(target, folder / kLauncherExeName, folder);
    if (!bothEmpty && !takesNew) return false;
    return program.empty() || SameArgument(program, folder / kLauncherExeName, folder);
}

// The launcher that started this run is its parent, when the parent runs this folder's launcher.exe; a
// parent that has gone already has handed the run to an adoptive one, which is not waited for.
void WaitForStartingLauncher(const fs::path& folder) {
    const pid_t parent = getppid();
    if (platform::ProcessExecutable(parent) != (folder / kLauncherExeName).string()) return;
    auto end = std::chrono::steady_clock::now() + kLauncherExitLimit;
    while (getppid() == parent && platform::ProcessAlive(parent) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kProbePeriod);
    }
}

// Probes the launcher's single-instance lock until nobody holds it; false when it stays held.
bool WaitForLauncherGone() {
    auto end = std::chrono::steady_clock::now() + kLockWaitLimit;
    while (true) {
        platform::NamedLock probe;
        if (probe.Acquire(platform::kLauncherInstanceName) != platform::NamedLock::Result::AlreadyExisted) {
            probe.Release();
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kProbePeriod);
    }
}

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

}  // namespace

bool ReplaceLauncher(const std::string& program, bool takeNewExecutable) {
    const std::string base = NormalizePath(GetBaseDir(), true);
    const std::string copy = base + kSecondStageExeName;
    // Every second stage deletes its own copy, so a failed copy leaves none, or an old one, to start.
    if (!CopyFileOver(base + kLauncherExeName, copy, true)) return false;
    std::string source;
    std::string target;
    if (takeNewExecutable) {
        source = NormalizePath(GetUpdateDir(), true) + kLauncherExeName;
        target = base + kLauncherExeName;
    }
    return platform::StartDetachedProcess(copy, {"replace", source, target, program});
}

int RunSecondStage(const std::vector<std::string>& args) {
    if (!SecondStageArgumentsAccepted(args)) return kRefusedExitCode;
    const std::string folder = NormalizePath(platform::ExecutableFolder(), false);
    WaitForStartingLauncher(folder);
    // A launcher that is still running keeps its files: nothing is replaced under it, and everything stays
    // pending for a later exit (the new executable included, see LauncherExeWaitsInUpdate).
    if (WaitForLauncherGone()) {
        // A failed copy leaves the old launcher whole and the new one waiting in update for the next exit.
        if (!args[2].empty()) (void)CopyFileOver(args[2], args[3], true);
        ApplyPendingCefFiles();
        ApplyPendingFonts(LauncherMapCheck());
    }
    // The restart is never lost: without it the player would be left with no launcher at all.
    if (!args[4].empty()) RunProgram("\"" + args[4] + "\"", "", folder);
    DeleteSelf();
}

std::optional<PendingFile> PendingCefFile(const std::string& name) {
    if (!IsSafeRelativeName(name)) return std::nullopt;
    return PendingFile{NormalizePath(GetUpdateDir(), true) + name, {NormalizePath(GetBaseDir(), true) + name}};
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
    PassPendingList(NormalizePath(GetUpdateDir(), true) + kCefListName, PendingCefFile, apply);
}

void ForgetPendingFilesNotHeld(VersionMap& local) {
    const auto holds = [&local](const std::string& name, const std::string& path) {
        auto entry = local.find(name);
        std::error_code error;
        const auto size = fs::file_size(path, error);
        return !error && static_cast<int64_t>(size) == entry->second.size && MatchesMapEntry(local, name, path);
    };
    for (const char* listName : {kCefListName, kFontListName}) {
        std::vector<std::string> names;
        ReadJsonStringList(NormalizePath(GetUpdateDir(), true) + listName, names);
        for (const std::string& name : names) {
            if (!IsSafeRelativeName(name) || local.find(name) == local.end()) continue;
            if (holds(name, JoinPath(GetUpdateDir(), name)) || holds(name, JoinPath(GetBaseDir(), name))) continue;
            // A newer download of that name cut short overwrote its bytes: without the entry the road fetches them
            // again, instead of keeping a map that names bytes found nowhere.
            local.erase(name);
        }
    }
}

PendingFontCheck LauncherMapCheck() {
    // The map is read when a font first asks for it: most starts have no pending font and read nothing.
    auto map = std::make_shared<std::optional<VersionMap>>();
    return [map](const std::string& name, const std::string& path) {
        if (!map->has_value()) *map = LocalLauncherMap();
        return MatchesMapEntry(**map, name, path);
    };
}

bool PendingListHasEntries(const std::string& fileName) {
    const PendingFileOf fileOf = fileName == kFontListName ? PendingFileOf(PendingFontFile) : PendingCefFile;
    // Pending files are never forgotten between runs, and a name that can never be applied starts no second stage.
    return !PassPendingList(NormalizePath(GetUpdateDir(), true) + fileName, fileOf).empty();
}

bool LauncherExeWaitsInUpdate() {
    const std::string waiting = JoinPath(GetUpdateDir(), kLauncherExeName);
    if (!FileExists(waiting) || SameFileBytes(waiting, JoinPath(GetBaseDir(), kLauncherExeName))) return false;
    // The map is promoted only after a verified update, so its MD5 for launcher.exe is that of the new launcher.
    return MatchesMapEntry(LocalLauncherMap(), kLauncherExeName, waiting);
}

void DeleteSelf() {
    platform::DeleteOwnExecutable();
    platform::ExitProcessNow(0);
}

void RecordLauncherRestart(const std::string& program, bool takeNewExecutable) {
    RestartRecord& record = Restart();
    std::lock_guard<std::mutex> hold(record.lock);
    record.recorded = true;
    record.program = program;
    record.takeNewExecutable = record.takeNewExecutable || takeNewExecutable;
}

void StartPendingSecondStage() {
    LauncherData& data = LauncherData::Instance();
    bool exePending = data.Snapshot().launcherExePending;
    RestartRecord& record = Restart();
    std::string program;
    bool restart;
    {
        std::lock_guard<std::mutex> hold(record.lock);
        restart = record.recorded;
        program = record.program;
        exePending = exePending || record.takeNewExecutable;
        record.recorded = false;
        record.program.clear();
        record.takeNewExecutable = false;
    }
    if (!exePending && !data.cefUpdatePending && !data.fontUpdatePending && !restart) return;
    if (!ReplaceLauncher(program, exePending)) {
        // The pending files wait for a later exit; the fonts stay installed, and the player gets the launcher back.
        std::lock_guard<std::mutex> hold(record.lock);
        record.owedProgram = program;
        return;
    }
    // The second stage waits for this process to end before it puts new fonts in place.
    if (data.fontUpdatePending) UninstallFonts(LauncherMapCheck());
}

void RunOwedRestart() {
    RestartRecord& record = Restart();
    std::string program;
    {
        std::lock_guard<std::mutex> hold(record.lock);
        program.swap(record.owedProgram);
    }
    if (!program.empty()) RunProgram("\"" + program + "\"", "", NormalizePath(GetBaseDir(), false));
}
