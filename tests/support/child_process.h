#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace test {

// A program started with an argument vector (no shell), its output appended to a log file. It dies with the
// test process however that ends (a crash, an abort, a kill), so no server of a failed case is left running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program cannot be started.
    bool Start(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");
    // Waits (within the tests' one limit) for the child to end; its exit code, 128 + signal when killed, -1 when
    // it did not end.
    int Wait();
    // True once the child has ended (it is reaped by Wait).
    bool Ended() const;
    void Signal(int signal) const;
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs a program to its end; its exit code, or -1.
int RunProgram(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");

// The argument vector that starts a program the way ChildProcess starts it (dying with the test process), for
// a program another API starts: setpriv sets the death signal and becomes the program.
std::vector<std::string> DyingWithThisProcess(std::vector<std::string> argv);

// A loopback TCP port that was free a moment ago.
int FreeLoopbackPort();

}  // namespace test
