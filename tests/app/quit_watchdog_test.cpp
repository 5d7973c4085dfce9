// A stop asked for by SIGTERM or SIGINT ends the process within a few seconds, also while the UI
// thread is too busy to run the quit it was asked for; an exit the UI thread has begun is not cut short unless
// asked again, and an exit whose worker does not answer ends all the same.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/main_thread.h"
#include "platform/process.h"
#include "tests/support/launcher_folder.h"
#include "tests/support/nginx_server.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/version_map_text.h"
#include "tests/support/wait.h"

namespace {

TEST(QuitWatchdog, AStopEndsTheRunAndABusyUiThreadCannotHoldItBack) {
    struct Row {
        const char* uiThread;
        int signal;
        int exitCode;
    };
    const Row rows[] = {
        {"idle", SIGTERM, 0},
        {"busy", SIGTERM, 128 + SIGTERM},
        {"busy", SIGINT, 128 + SIGINT},
    };
    for (const Row& row : rows) {
        test::TempDir dir;
        const std::filesystem::path ready = dir.Path() / "ready";
        test::ChildProcess child;
        ASSERT_TRUE(child.Start({std::string(LAUNCHER_BINARY_DIR) + "/tests/app/test_app_busy_ui_stand_in",
                                 row.uiThread, ready.string(), "1000"}));
        ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(ready); }));
        child.Signal(row.signal);
        // An idle UI thread quits and its exit runs past the grace to return 0; a busy one is ended.
        EXPECT_EQ(child.Wait(), row.exitCode) << row.uiThread << " " << row.signal;
    }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The test shim preloaded into the launcher: from the `at`-th change of a watched path on, each such call of
// launcher.exe sleeps `delayMs` first, as on a disk that answers late. Held in this process's environment, so the
// launcher started meanwhile carries it.
class SlowCalls {
public:
    SlowCalls(const fs::path& watched, int at, int delayMs, const fs::path& work) : log_(work / "calls.txt") {
        std::ofstream(work / "counter", std::ios::binary) << std::string(8, '\0');
        const char* asan = std::getenv("ASAN_OPTIONS");
        asanOptions_ = asan ? asan : "";
        // The sanitizer's runtime wants to be the first library; the shim hands its calls on to it.
        setenv("ASAN_OPTIONS", (asanOptions_ + ":verify_asan_link_order=0").c_str(), 1);
        setenv("LD_PRELOAD", FAULT_SHIM_LIBRARY, 1);
        setenv("FAULT_SHIM_DIRS", watched.c_str(), 1);
        setenv("FAULT_SHIM_COUNTER", (work / "counter").c_str(), 1);
        setenv("FAULT_SHIM_AT", std::to_string(at).c_str(), 1);
        setenv("FAULT_SHIM_ACTION", "delay", 1);
        setenv("FAULT_SHIM_DELAY_MS", std::to_string(delayMs).c_str(), 1);
        setenv("FAULT_SHIM_LOG", log_.c_str(), 1);
        setenv("FAULT_SHIM_PROGRAMS", "launcher.exe", 1);
    }
    ~SlowCalls() {
        for (const char* name : {"LD_PRELOAD", "FAULT_SHIM_DIRS", "FAULT_SHIM_COUNTER", "FAULT_SHIM_AT",
                                 "FAULT_SHIM_ACTION", "FAULT_SHIM_DELAY_MS", "FAULT_SHIM_LOG", "FAULT_SHIM_PROGRAMS"}) {
            unsetenv(name);
        }
        if (asanOptions_.empty()) unsetenv("ASAN_OPTIONS");
        else setenv("ASAN_OPTIONS", asanOptions_.c_str(), 1);
    }
    // Whether a delayed call has begun.
    bool Delaying() const { return test::TempDir::Read(log_).find(" DELAY") != std::string::npos; }

private:
    fs::path log_;
    std::string asanOptions_;
};

constexpr int kForGood = 600000;  // milliseconds: longer than any wait of a case

// A new launcher.exe waits in update: the exit copies the launcher to launcher_temp.exe (slowed here) and starts
// that copy, which puts the new one in place. The exit outlasts the grace and still ends with its update applied;
// a second signal ends an exit that does not end.
TEST(QuitWatchdog, AnAnsweredStopRunsTheExitPastTheGraceUnlessAskedAgain) {
    struct Row {
        const char* name;
        int copyDelayMs;
        bool signalAgain;
        int exitCode;
        bool applied;
    };
    const Row rows[] = {
        {"slow copy", 8000, false, 0, true},
        {"copy that never ends", kForGood, true, 128 + SIGTERM, false},
    };
    const std::string newLauncher = "the new launcher";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LauncherFolder folder;
        folder.Dir().Write("update/launcher.exe", newLauncher);
        folder.Dir().Write("launcher_version_map.txt", test::VersionMapText("1_0_1", {{"launcher.exe", newLauncher}}));
        const std::string oldLauncher = test::TempDir::Read(folder.Exe());
        test::TempDir work;
        // Call 1 is the start's removal of a stale copy; call 2 the exit's copy put in place.
        SlowCalls slow(fs::canonical(folder.Path()) / "launcher_temp.exe", 2, row.copyDelayMs, work.Path());
        const pid_t pid = folder.Start();
        ASSERT_TRUE(test::WaitFor([&] { return folder.StartedUp(); }));
        kill(pid, SIGTERM);
        if (row.signalAgain) {
            EXPECT_TRUE(test::WaitFor([&] { return slow.Delaying(); }));
            kill(pid, SIGTERM);
        }
        const std::optional<int> code = platform::WaitProcess(pid, test::WaitLimit());
        if (!code) kill(pid, SIGKILL);
        EXPECT_EQ(code, std::optional<int>(row.exitCode));
        if (row.applied) {
            EXPECT_TRUE(test::WaitFor([&] { return test::TempDir::Read(folder.Exe()) == newLauncher; }));
            EXPECT_TRUE(test::WaitFor([&] { return !fs::exists(folder.Temp()); }));
        } else {
            EXPECT_EQ(test::TempDir::Read(folder.Exe()), oldLauncher);
        }
        platform::WaitProcess(pid, test::WaitLimit());
    }
}

// The worker is stuck in a file call (the launcher road's write of its tmp map never returns): the exit's stop of
// the worker is not answered, and the exit ends without it.
TEST(QuitWatchdog, AnExitWhoseWorkerDoesNotAnswerEnds) {
    test::TempDir server;
    test::NginxServer nginx(server.Path() / "nginx", server.Path() / "www");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    server.Write("www/gate/get/urls", R"({"DlcAddr": [")" + nginx.BaseUrl() +
                                          R"(launcher/"], "Others": "{\"DlcAddr\": \")" + nginx.BaseUrl() +
                                          R"(launcher/\"}"})");
    server.Write("www/launcher/launcher_version_map.txt", test::VersionMapText("1_0_1", {{"notes.txt", "one"}}));
    test::LauncherFolder folder(nginx.BaseUrl() + "gate/");
    fs::copy_file(nginx.CaFile(), folder.Path() / "cacert.pem");
    test::TempDir work;
    SlowCalls slow(fs::canonical(folder.Path()) / "tmp_launcher_version_map.txt", 1, kForGood, work.Path());
    const pid_t pid = folder.Start();
    ASSERT_TRUE(test::WaitFor([&] { return slow.Delaying(); }));
    kill(pid, SIGTERM);
    const std::optional<int> code = platform::WaitProcess(pid, test::WaitLimit());
    if (!code) kill(pid, SIGKILL);
    EXPECT_EQ(code, std::optional<int>(kWorkerStuckExitCode));
    platform::WaitProcess(pid, test::WaitLimit());
}

}  // namespace
