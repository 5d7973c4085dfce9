#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SpawnOptions {
    // Working folder of the child; empty: the caller's current folder.
    std::string workingDir;
    // Look the program up in PATH (for desktop tools such as "xdg-open"); otherwise it is a path.
    bool searchPath = false;
    // Give the program its run bit first (u+x, and g+x / o+x where it is readable by them).
    bool makeExecutable = true;
};

// Starts a program with an argument vector through posix_spawn, never a shell: argv[0] is the
// program text and every element of args is one argument exactly as given (empty ones kept).
// A relative program path is taken against the caller's current folder, also when a working
// folder is given. The child inherits the environment. Returns the child's pid, or nullopt when
// it cannot start (errno then says why).
// The caller must reap the child (WaitProcess) or use StartDetachedProcess instead.
std::optional<pid_t> SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                                  const SpawnOptions& options = {});

// Like SpawnProcess, but nothing waits for the child: it is reaped in the background so it never
// lingers as a zombie, and `ended`, when given, is then called on that background thread with its exit code
// (128 + signal number when killed). True when the child started; false with errno saying why.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                          const SpawnOptions& options = {}, std::function<void(int)> ended = {});

// Waits for a child from SpawnProcess. Its exit code (128 + signal number when killed by a
// signal), or nullopt when it did not end within the time-out (it is left running).
std::optional<int> WaitProcess(pid_t pid, std::chrono::milliseconds timeout);

// Whether a process with this pid exists (zombies count as ended).
bool ProcessAlive(pid_t pid);

// The full path of the executable another process runs (without the mark of a file deleted or replaced
// since it started); empty when it cannot be read.
std::string ProcessExecutable(pid_t pid);

// When another process started (wall clock, to about a second); nullopt when it cannot be read.
std::optional<std::chrono::system_clock::time_point> ProcessStartTime(pid_t pid);

// The running executable's full path (/proc/self/exe), read once per process and kept, so it stays
// valid after the file is deleted or replaced.
const std::string& ExecutablePath();
// The executable's folder up to and including its last "/".
std::string ExecutableFolder();

// Deletes the running executable's file (the process goes on running from memory). True on success.
bool DeleteOwnExecutable();

// Ends the process at once with the exit code, flushing stdio but running no destructors.
[[noreturn]] void ExitProcessNow(int code);

}  // namespace platform
