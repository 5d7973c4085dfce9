#include "core/second_stage.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/named_lock.h"
#include "platform/process.h"
#include "util/files.h"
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

// Waits until no launcher uses the folder: this session's single-instance lock is free and this stage holds the
// folder's own lock, which launchers of every session take. False when either stays held.
bool HoldFolderOnceLaunchersAreGone(platform::NamedLock& folderLock, const std::string& folder) {
    auto end = std::chrono::steady_clock::now() + kLockWaitLimit;
    while (true) {
        if (folderLock.AcquireFolder(folder) != platform::NamedLock::Result::AlreadyExisted &&
            !platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kProbePeriod);
    }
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
    // pending for a later exit (the new executable included, which the next start finds waiting). A launcher that
    // starts while the stage applies finds the folder held and steps aside, so no list is rewritten under it.
    platform::NamedLock folderLock;
    if (HoldFolderOnceLaunchersAreGone(folderLock, folder)) ApplyPendingWork(args[2], args[3]);
    // Released first: the launcher it starts takes the folder's lock.
    folderLock.Release();
    // The restart is never lost: without it the player would be left with no launcher at all.
    if (!args[4].empty()) RunProgram("\"" + args[4] + "\"", "", folder);
    DeleteSelf();
}

void DeleteSelf() {
    platform::DeleteOwnExecutable();
    platform::ExitProcessNow(0);
}
