#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace test {

// A program started with an argument vector (no shell), its output appended to a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program cannot be started.
    bool Start(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");
    // Waits up to timeout for the child to end; its exit code, 128 + signal when killed, -1 on time-out.
    int Wait(std::chrono::milliseconds timeout);
    void Signal(int signal) const;
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs a program to its end (at most timeout); its exit code, or -1.
int RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               const std::string& logFile = "/dev/null");

// A loopback TCP port that was free a moment ago.
int FreeLoopbackPort();

}  // namespace test
