/*
 * Starts, waits for and inspects child processes, and reports the running program's own path.
 * SpawnProcess builds an argument vector and a file-actions object, then calls posix_spawn or
 * posix_spawnp. StartDetachedProcess adds a detached thread that reaps the child and reports its
 * exit code, while WaitProcess polls one child against a deadline. The inspectors read Linux /proc
 * files: the state letter, the start time measured from btime in /proc/stat, and the exe link.
 * ExecutablePath reads /proc/self/exe once and caches the result for the folder and self-delete
 * helpers.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Adds the run bit for every class that may read the file, the owner always.
void GiveRunBit(const std::string& program) {
    struct stat info {};
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // The owner always gets execute; group and others get it only where they already have read, so
    // a 0640 file becomes 0750.
    mode_t mode = info.st_mode | S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    // chmod runs only when a bit was added, and the file-type bits are masked off first.
    if (mode != info.st_mode) chmod(program.c_str(), mode & 07777);
}

// Owns a posix_spawn file-actions object: it is initialized in the constructor and destroyed only
// if that succeeded. Copying is deleted so the object is destroyed exactly once.
class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool ChangeFolder(const std::string& folder) {
        // The child changes folder just before it runs the program, so the parent's own folder
        // never changes.
        return ok_ && posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) == 0;
    }
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// The boot time in seconds since the epoch ("btime" of /proc/stat).
std::optional<long long> BootTime() {
    std::ifstream stat("/proc/stat");
    std::string word;
    while (stat >> word) {
        long long seconds = 0;
        if (word == "btime" && stat >> seconds) return seconds;
    }
    return std::nullopt;
}

}  // namespace

std::optional<pid_t> SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                                  const SpawnOptions& options) {
    if (program.empty()) return std::nullopt;
    // The child changes folder before it starts the program, so a relative path is fixed first
    // against the caller's folder.
    std::string path = program;
    // With searchPath set, the name is left as given so posix_spawnp can look it up in PATH.
    if (!options.searchPath && path[0] != '/') {
        std::error_code error;
        path = std::filesystem::absolute(path, error).string();
        if (error) return std::nullopt;
    }
    // The run bit is given only to a resolved file, never to a program found through a PATH
    // lookup.
    if (options.makeExecutable && !options.searchPath) GiveRunBit(path);

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    // argv[0] is the program text as given, not the absolute path that is actually run.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    if (!actions.ok()) return std::nullopt;
    if (!options.workingDir.empty() && !actions.ChangeFolder(options.workingDir)) return std::nullopt;

    pid_t pid = 0;
    int error = options.searchPath ? posix_spawnp(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ)
                                   : posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (error != 0) {
        // posix_spawn reports failure through its return value rather than errno, so the code is
        // copied into errno for callers.
        errno = error;
        return std::nullopt;
    }
    return pid;
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options,
                          std::function<void(int)> ended) {
    std::optional<pid_t> pid = SpawnProcess(program, args, options);
    if (!pid) return false;
    std::thread([child = *pid, ended = std::move(ended)] {
        int status = 0;
        // waitpid is retried when a signal interrupts it; on any other failure the thread ends
        // without calling ended.
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        // A death by signal is mapped shell-style, so SIGKILL (9) gives 137.
        if (ended) ended(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
    }).detach();
    return true;
}

std::optional<int> WaitProcess(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Pauses between polls grow 1, 2, 4, 8, 16, 32 ms and then stay at 32, so a fast child is seen
    // quickly and a slow one costs few wakeups.
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs; a result equal to pid means
        // the child was reaped and its status consumed.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        // A zero timeout still performs one check before giving up.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
}

bool ProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    // EPERM means the process exists but cannot be signalled by this one, so it still counts as
    // present.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    // A zombie has ended; its state letter in /proc/<pid>/stat is 'Z'.
    std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(statPath.c_str(), "re");
    // Without a readable /proc entry, the answer from kill stands.
    if (file == nullptr) return true;
    char buffer[512] = {};
    size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    std::string text(buffer, length);
    // The name in parentheses may itself contain ')' and blanks, so the last ')' is searched for;
    // the state letter follows it after one blank.
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return true;
    char state = text[close + 2];
    // Both Z and X count as ended.
    return state != 'Z' && state != 'X';
}

std::string ProcessExecutable(pid_t pid) {
    if (pid <= 0) return {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX + 1] = {};
    ssize_t length = readlink(link.c_str(), buffer, PATH_MAX);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    // Linux appends " (deleted)" to the link target once the file is unlinked; the suffix is
    // stripped so the former path is returned.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

std::optional<std::chrono::system_clock::time_point> ProcessStartTime(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The program name in parentheses may hold blanks; the start time is the 20th field after it.
    size_t close = text.rfind(')');
    const std::optional<long long> boot = BootTime();
    if (close == std::string::npos || !boot) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Skips the 19 fields from the state onward to reach starttime.
    for (int i = 0; i < 19; ++i) fields >> field;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) return std::nullopt;
    // starttime counts clock ticks since boot: at 100 ticks per second, 250 ticks become 2500 ms.
    const auto sinceBoot = std::chrono::milliseconds(static_cast<long long>(ticks * 1000 / perSecond));
    return std::chrono::system_clock::time_point(std::chrono::seconds(*boot)) + sinceBoot;
}

const std::string& ExecutablePath() {
    // The lambda runs once, on the first call; later calls return the cached text even if the file
    // has since moved.
    static const std::string path = [] {
        char buffer[PATH_MAX + 1] = {};
        ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }();
    return path;
}

std::string ExecutableFolder() {
    const std::string& path = ExecutablePath();
    size_t slash = path.rfind('/');
    // The folder keeps its trailing slash: "/opt/app/run" gives "/opt/app/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool DeleteOwnExecutable() {
    const std::string& path = ExecutablePath();
    // Only the name is removed; the running image keeps working from its open file.
    return !path.empty() && unlink(path.c_str()) == 0;
}

void ExitProcessNow(int code) {
    // stdio buffers are flushed by hand because _exit skips atexit handlers and static
    // destructors.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace platform
