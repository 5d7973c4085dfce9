#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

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
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace apptest {

using namespace std::chrono_literals;
using test::WaitFor;

// One runtime folder (locks, window directory, registry) and one fonts folder for the whole test
// process and the launchers it starts.
inline std::string RuntimeFolder() { return (test::IsolatedProcessFolder() / "runtime").string(); }

// A launcher folder of its own holding a copy of the built launcher.
class LauncherFolder {
public:
    // The update road that starts with the launcher asks the directory server at gateUrl; by default one
    // that refuses at once.
    explicit LauncherFolder(const std::string& gateUrl = test::kClosedLocalUrl) {
        RuntimeFolder();
        std::filesystem::copy_file(std::string(LAUNCHER_BINARY_DIR) + "/app/launcher.exe", Exe());
        test::WriteLocalSettings(dir_.Path(), gateUrl);
    }
    // Whether a normal start-up has run here (it writes the settings on a first run).
    bool StartedUp() const { return std::filesystem::exists(dir_.Path() / "save" / "EnvConfig.json"); }
    std::string Exe() const { return dir_ / "launcher.exe"; }
    const std::filesystem::path& Path() const { return dir_.Path(); }
    const test::TempDir& Dir() const { return dir_; }

    // Starts the copy with the arguments (the program itself not among them) from another folder, so
    // the launcher has to find its own.
    pid_t Start(const std::vector<std::string>& args = {}) const {
        platform::SpawnOptions options;
        options.workingDir = "/";
        std::optional<pid_t> pid = platform::SpawnProcess(Exe(), args, options);
        EXPECT_TRUE(pid.has_value());
        return pid.value_or(-1);
    }
    // Runs it to its end; the exit code, or nullopt when it did not end within the time-out.
    std::optional<int> Run(const std::vector<std::string>& args = {}) const {
        pid_t pid = Start(args);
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

}  // namespace apptest
