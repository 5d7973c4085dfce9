#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_lock.h"
#include "platform/process.h"
#include "tests/app/app_test_util.h"
#include "tests/support/fault_server.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using apptest::LauncherFolder;
using apptest::WaitFor;

// Sets the locale variables for the launchers started while it lives.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const std::string& lang) {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", lang.c_str(), 1);
    }
    ~LocaleEnvironment() { unsetenv("LANG"); }
};

// Starts a normal launcher and waits until its start-up has written the settings.
pid_t StartUntilSettingsWritten(const LauncherFolder& folder, const std::vector<std::string>& args = {}) {
    pid_t pid = folder.Start(args);
    EXPECT_TRUE(WaitFor([&] {
        return std::filesystem::exists(folder.Path() / "save" / "EnvConfig.json") &&
               platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName);
    }));
    return pid;
}

TEST(LauncherProcess, TerminationSignalsEndItWithExitCodeZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        test::FaultServer gate;
        LauncherFolder folder(gate.BaseUrl());
        pid_t pid = StartUntilSettingsWritten(folder);
        // The worker's first tick asks the gate: it is ticking now, and the signal ends the UI loop and the worker.
        ASSERT_TRUE(WaitFor([&] { return !gate.Requests().empty(); }));
        kill(pid, signal);
        EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0) << "signal " << signal;
        EXPECT_FALSE(platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName));
    }
}

// A normal start's arguments are the launcher's own; options the UI toolkit would take stay unread.
TEST(LauncherProcess, ToolkitOptionsAmongTheArgumentsAreNotTaken) {
    LauncherFolder folder;
    pid_t pid = StartUntilSettingsWritten(folder, {"-platform", "no-such-platform", "-style", "x", "-reverse"});
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);
}

TEST(LauncherProcess, FirstRunTakesTheLocaleLanguageAndTheGameFolder) {
    struct Row {
        const char* lang;
        bool gameBeside;
        int languageType;
    };
    const Row rows[] = {
        {"de_DE.UTF-8", false, 15},
        {"ja_JP.UTF-8", true, 2},  // stored as Japanese, shown in English
        {"fr_CA.UTF-8", false, 0},
    };
    for (const Row& row : rows) {
        LocaleEnvironment locale(row.lang);
        LauncherFolder folder;
        if (row.gameBeside) folder.Dir().Write("VOSK.exe", "game");
        pid_t pid = StartUntilSettingsWritten(folder);
        kill(pid, SIGTERM);
        ASSERT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);

        std::string settings = test::TempDir::Read(folder.Path() / "save" / "EnvConfig.json");
        std::string gamePath = row.gameBeside ? folder.Path().string() : (folder.Path() / "Varneth Game").string();
        EXPECT_NE(settings.find("\"languageType\" : " + std::to_string(row.languageType)), std::string::npos)
            << row.lang << "\n"
            << settings;
        EXPECT_NE(settings.find("\"gamePath\" : \"" + gamePath + "\""), std::string::npos) << settings;
        EXPECT_TRUE(std::filesystem::exists(folder.Path() / "save" / "Log.json"));
    }
}

TEST(LauncherProcess, ReplaceRunDoesNotStartALauncher) {
    LauncherFolder folder;
    EXPECT_TRUE(folder.Run({"replace", "", "", ""}).has_value());
    EXPECT_FALSE(folder.StartedUp());
    EXPECT_FALSE(platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName));
}

TEST(LauncherProcess, MakeVersionRunsWhileAnotherInstanceHoldsTheLock) {
    apptest::RuntimeFolder();
    platform::NamedLock held;
    ASSERT_EQ(held.Acquire(platform::kLauncherInstanceName), platform::NamedLock::Result::Acquired);
    LauncherFolder folder;
    EXPECT_EQ(folder.Run({"make_version", "2_3_4"}), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "launcher_version_map.txt"));
    EXPECT_FALSE(folder.StartedUp());
}

// Files of the launcher folder left by an atomic write: "<target>.tmp.<pid>.<n>".
std::vector<std::string> WriteTemporaries(const LauncherFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp.") != std::string::npos) names.push_back(name);
    }
    return names;
}

// A runtime file waits in update, so the exit copies the launcher for its second stage; a kill during that
// copy leaves the copy's temporary, and the next run removes it.
TEST(LauncherProcess, TemporaryOfASelfCopyCutByAKillIsRemovedByTheNextRun) {
    test::FaultServer gate;
    LauncherFolder folder(gate.BaseUrl());
    // Until its worker asks the gate, a run may not have its signal handling yet.
    const auto startUntilTicking = [&] {
        const size_t asked = gate.Requests().size();
        pid_t started = StartUntilSettingsWritten(folder);
        EXPECT_TRUE(WaitFor([&] { return gate.Requests().size() > asked; }));
        return started;
    };
    folder.Dir().Write("update/cef_update.txt", "[\"cef/runtime.dat\"]");
    folder.Dir().Write("update/cef/runtime.dat", "runtime");
    pid_t pid = startUntilTicking();
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !WriteTemporaries(folder).empty(); }));
    kill(pid, SIGKILL);
    platform::WaitProcess(pid, test::WaitLimit());
    const std::vector<std::string> left = WriteTemporaries(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("launcher_temp.exe.tmp." + std::to_string(pid) + ".", 0), 0u) << left[0];
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "launcher_temp.exe"));

    // Nothing pending any more: the next run's exit has no second stage.
    std::filesystem::remove(folder.Path() / "update" / "cef_update.txt");
    pid = startUntilTicking();
    EXPECT_TRUE(WriteTemporaries(folder).empty());
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);
}

}  // namespace
