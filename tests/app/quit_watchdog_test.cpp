// A stop asked for by SIGTERM or SIGINT ends the process within a few seconds, also while the UI
// thread is too busy to run the quit it was asked for; an exit the UI thread has begun is not cut short.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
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
        ASSERT_TRUE(child.Start({std::string(LAUNCHER_BINARY_DIR) + "/tests/app/test_app_busy_ui_stand_in", row.uiThread,
                                 ready.string(), "1000"}));
        ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(ready); }));
        child.Signal(row.signal);
        // An idle UI thread quits and its exit runs past the grace to return 0; a busy one is ended.
        EXPECT_EQ(child.Wait(), row.exitCode) << row.uiThread << " " << row.signal;
    }
}

}  // namespace
