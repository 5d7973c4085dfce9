#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace platform_test {

// The peer program built beside the tests.
inline std::string PeerPath() { return PLATFORM_PEER_PATH; }

using test::WaitFor;

// Points every platform setting at folders inside a fresh temporary folder, for this test and
// the processes it starts.
class IsolatedPlatform {
public:
    IsolatedPlatform() { test::IsolateLauncherPaths(temp.Path()); }
    ~IsolatedPlatform() { test::ClearLauncherPaths(); }
    test::TempDir temp;
};

// A started peer that is killed and reaped when the test ends.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args) { pid_ = platform::SpawnProcess(PeerPath(), args).value_or(0); }
    ~PeerProcess() { Kill(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        platform::WaitProcess(pid_, test::WaitLimit());
        pid_ = 0;
    }
    std::optional<int> Wait() {
        if (pid_ <= 0) return std::nullopt;
        std::optional<int> code = platform::WaitProcess(pid_, test::WaitLimit());
        if (code) pid_ = 0;
        return code;
    }

private:
    pid_t pid_ = 0;  // 0: not running
};

// Waits for a file the peer writes whole and returns its text; empty after the time-out.
inline std::string WaitForFile(const std::string& path) {
    WaitFor([&] { return std::filesystem::exists(path); });
    return test::TempDir::Read(path);
}

}  // namespace platform_test
