#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace applytest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WaitFor;

// The per-user places of the platform layer (locks, windows, registry, fonts, autostart) in one
// temporary folder for the test process and every program it starts.
inline const fs::path& MachineFolder() { return test::IsolatedProcessFolder(); }

inline std::string BuiltLauncher() { return std::string(LAUNCHER_BINARY_DIR) + "/app/launcher.exe"; }
inline std::string BuiltGameStub() { return std::string(LAUNCHER_BINARY_DIR) + "/tools/game_stub/VOSK.exe"; }

inline std::string ReadFile(const fs::path& path) { return test::TempDir::Read(path); }

inline bool IsExecutable(const fs::path& path) {
    std::error_code error;
    return (fs::status(path, error).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

using test::ProcessesRunning;

// A launcher folder holding a copy of the built launcher and service settings that stay on loopback
// (a closed port: every request fails at once).
class LauncherFolder {
public:
    explicit LauncherFolder(const std::string& gateUrl = "") {
        MachineFolder();
        fs::copy_file(BuiltLauncher(), Exe());
        test::WriteLocalSettings(dir_.Path(), gateUrl.empty() ? test::kClosedLocalUrl : gateUrl);
    }
    std::string Exe() const { return (dir_.Path() / "launcher.exe").string(); }
    std::string Temp() const { return (dir_.Path() / "launcher_temp.exe").string(); }
    const fs::path& Path() const { return dir_.Path(); }
    const test::TempDir& Dir() const { return dir_; }

    pid_t Start(const std::string& program, const std::vector<std::string>& args = {}) const {
        platform::SpawnOptions options;
        options.workingDir = "/";
        std::optional<pid_t> pid = platform::SpawnProcess(program, args, options);
        EXPECT_TRUE(pid.has_value());
        return pid.value_or(-1);
    }
    // Runs a program of the folder to its end; its exit code, or nullopt on time-out (it is killed).
    std::optional<int> Run(const std::string& program, const std::vector<std::string>& args) const {
        pid_t pid = Start(program, args);
        if (pid < 0) return std::nullopt;
        std::optional<int> code = platform::WaitProcess(pid, test::WaitLimit());
        if (!code) {
            kill(pid, SIGKILL);
            platform::WaitProcess(pid, test::WaitLimit());
        }
        return code;
    }

private:
    test::TempDir dir_;
};

// Ends every process running the file and waits until they are gone.
inline void EndAll(const fs::path& executable) { test::EndProcessesRunning(executable); }

}  // namespace applytest
