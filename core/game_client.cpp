/*
 * Decides whether a process or window is the game client by two /proc checks. The owner of
 * /proc/<pid> must be this process's effective user, and the /proc/<pid>/exe link must equal the
 * canonical path of the game executable in the given folder. Window checks apply the same test to
 * the window's pid.
 */
#include "core/game_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

std::optional<uid_t> ProcessUser(pid_t pid) {
    struct stat info {};
    std::string folder = "/proc/" + std::to_string(pid);
    // The owner of the /proc entry is the process's user; a process that is gone has no entry and
    // gives nullopt.
    if (stat(folder.c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

}  // namespace

bool IsGameClientProcess(pid_t pid, const std::string& gameFolder) {
    // A pid of 0 or below, or an empty folder, never matches.
    if (pid <= 0 || gameFolder.empty()) return false;
    std::optional<uid_t> user = ProcessUser(pid);
    if (!user || *user != geteuid()) return false;
    std::error_code error;
    fs::path running = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return false;
    // weakly_canonical resolves links in the folder, so a game folder reached through a symlink
    // still compares equal to the kernel's resolved path.
    fs::path expected = fs::weakly_canonical(JoinPath(gameFolder, kGameExeName), error);
    if (error) return false;
    // A deleted or replaced executable reads as "<path> (deleted)" and never matches.
    return running == expected;
}

bool IsGameClientWindow(platform::WindowHandle window, const std::string& gameFolder) {
    if (window == platform::kNoWindow) return false;
    std::optional<platform::WindowInfo> info = platform::GetWindowInfo(window);
    return info.has_value() && IsGameClientProcess(info->pid, gameFolder);
}

platform::WindowHandle FindGameClientWindow(platform::WindowHandle stored, const std::string& gameFolder) {
    // The stored handle is tried first; otherwise the first matching window in enumeration order
    // is taken.
    if (IsGameClientWindow(stored, gameFolder)) return stored;
    for (const platform::WindowInfo& info : platform::EnumerateWindows()) {
        if (info.className == kGameWindowClass && IsGameClientProcess(info.pid, gameFolder)) return info.handle;
    }
    return platform::kNoWindow;
}
