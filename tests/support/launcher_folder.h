#pragma once

// A launcher folder of its own for one test, holding a copy of the built launcher, with the per-user places
// of every program it starts kept in the test process's isolated folder. Needs LAUNCHER_BINARY_DIR.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace test {

class LauncherFolder {
public:
    // The update road that starts with the launcher asks the directory server at gateUrl; by default one
    // that refuses at once.
    explicit LauncherFolder(const std::string& gateUrl = kClosedLocalUrl) {
        IsolatedProcessFolder();
        std::filesystem::copy_file(std::string(LAUNCHER_BINARY_DIR) + "/app/launcher.exe", Exe());
        WriteLocalSettings(dir_.Path(), gateUrl.empty() ? kClosedLocalUrl : gateUrl);
    }
    // Whether a normal start-up has run here (it writes the settings on a first run).
    bool StartedUp() const { return std::filesystem::exists(dir_.Path() / "save" / "EnvConfig.json"); }
    std::string Exe() const { return (dir_.Path() / "launcher.exe").string(); }
    std::string Temp() const { return (dir_.Path() / "launcher_temp.exe").string(); }
    const std::filesystem::path& Path() const { return dir_.Path(); }
    const TempDir& Dir() const { return dir_; }

    // Starts a program (the launcher's copy unless named) with the arguments from another folder, so that
    // it has to find its own.
    pid_t Start(const std::vector<std::string>& args = {}) const { return Start(Exe(), args); }
    pid_t Start(const std::string& program, const std::vector<std::string>& args) const {
        platform::SpawnOptions options;
        options.workingDir = "/";
        std::optional<pid_t> pid = platform::SpawnProcess(program, args, options);
        EXPECT_TRUE(pid.has_value());
        return pid.value_or(-1);
    }
    // Runs it to its end; the exit code, or nullopt when it did not end within the wait limit (it is killed).
    std::optional<int> Run(const std::vector<std::string>& args = {}) const { return Run(Exe(), args); }
    std::optional<int> Run(const std::string& program, const std::vector<std::string>& args) const {
        pid_t pid = Start(program, args);
        if (pid < 0) return std::nullopt;
        std::optional<int> code = platform::WaitProcess(pid, WaitLimit());
        if (!code) {
            kill(pid, SIGKILL);
            platform::WaitProcess(pid, WaitLimit());
        }
        return code;
    }

private:
    TempDir dir_;
};

}  // namespace test
