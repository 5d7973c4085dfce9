#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/app/app_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"

namespace {

using namespace std::chrono_literals;
using apptest::LauncherFolder;
using apptest::WaitFor;

// A window of this process standing in for the first launcher's main window. It records what reaches
// it and applies the show and raise requests as a real window would.
class StandInWindow {
public:
    // mark: the value of its "_VRN_LAUNCHER_" property (its own handle when `ownHandle`), none when
    // it carries no property.
    enum class Mark { OwnHandle, OtherValue, None };

    StandInWindow(bool visible, Mark mark = Mark::OwnHandle) {
        apptest::RuntimeFolder();
        platform::WindowSpec spec;
        spec.className = "Launcher";
        spec.visible = visible;
        spec.handler = [this](const platform::WindowMessage& message) -> uint64_t {
            platform::WindowHandle self = handle_.load();
            if (message.message == platform::kWindowRequestShow || message.message == platform::kWindowRequestRestore) {
                platform::SetWindowVisible(self, true);
            } else if (message.message == platform::kWindowRequestRaise) {
                platform::MarkWindowRaised(self);
            }
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
            return 0;
        };
        handle_ = platform::RegisterWindow(std::move(spec));
        EXPECT_NE(handle_.load(), platform::kNoWindow);
        if (mark == Mark::OwnHandle) platform::SetWindowProperty(handle_, kLauncherWindowProperty, handle_);
        if (mark == Mark::OtherValue) platform::SetWindowProperty(handle_, kLauncherWindowProperty, handle_ + 1);
    }
    ~StandInWindow() { platform::UnregisterWindow(handle_); }

    platform::WindowHandle Handle() const { return handle_; }
    // What arrived, the sentinel left out.
    std::vector<platform::WindowMessage> Messages() {
        std::lock_guard lock(mutex_);
        std::vector<platform::WindowMessage> arrived;
        for (const auto& message : messages_) {
            if (message.message != test::kSentinelMessage) arrived.push_back(message);
        }
        return arrived;
    }
    size_t Count() { return Messages().size(); }
    bool SentinelArrived() {
        std::lock_guard lock(mutex_);
        for (const auto& message : messages_) {
            if (message.message == test::kSentinelMessage) return true;
        }
        return false;
    }

private:
    std::atomic<platform::WindowHandle> handle_{platform::kNoWindow};
    std::mutex mutex_;
    std::vector<platform::WindowMessage> messages_;
};

std::vector<uint64_t> MessageIds(const std::vector<platform::WindowMessage>& messages) {
    std::vector<uint64_t> ids;
    for (const auto& message : messages) ids.push_back(message.message);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Holds the single-instance lock as a running first launcher would.
class FirstInstanceLock {
public:
    FirstInstanceLock() {
        apptest::RuntimeFolder();
        EXPECT_EQ(lock_.Acquire(platform::kLauncherInstanceName), platform::NamedLock::Result::Acquired);
    }

private:
    platform::NamedLock lock_;
};

// Runs a second launcher to its end; its pid, and its exit code.
std::pair<pid_t, std::optional<int>> RunSecondLauncher(const LauncherFolder& folder) {
    pid_t pid = folder.Start();
    return {pid, platform::WaitProcess(pid, test::WaitLimit())};
}

// Once a message sent from another process after the second launcher ended is answered by the window,
// everything that launcher posted to this process has been handled.
void WaitForSentinel(StandInWindow& window) {
    ASSERT_TRUE(test::SendSentinelFromOutside("Launcher"));
    ASSERT_TRUE(WaitFor([&] { return window.SentinelArrived(); }));
}

TEST(SingleInstance, HiddenFirstWindowGetsShowMessageAndIsShownAndRaised) {
    FirstInstanceLock held;
    StandInWindow window(false);
    uint64_t stampBefore = platform::GetWindowInfo(window.Handle())->zStamp;
    LauncherFolder folder;

    auto [pid, code] = RunSecondLauncher(folder);
    ASSERT_EQ(code, 0);
    WaitForSentinel(window);
    std::vector<platform::WindowMessage> messages = window.Messages();
    EXPECT_EQ(MessageIds(messages),
              (std::vector<uint64_t>{MSG_SHOW_WINDOW, platform::kWindowRequestShow, platform::kWindowRequestRaise}));
    for (const auto& message : messages) {
        EXPECT_EQ(message.senderPid, pid);
        EXPECT_FALSE(message.expectsResult) << "the second launcher posts, it never waits";
        if (message.message == MSG_SHOW_WINDOW) {
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0u);
        }
    }
    EXPECT_TRUE(platform::IsWindowVisible(window.Handle()));
    EXPECT_GT(platform::GetWindowInfo(window.Handle())->zStamp, stampBefore);
    EXPECT_FALSE(folder.StartedUp()) << "the second launcher did not start up";
}

TEST(SingleInstance, VisibleFirstWindowIsOnlyShownAndRaised) {
    FirstInstanceLock held;
    StandInWindow window(true);
    LauncherFolder folder;

    auto [pid, code] = RunSecondLauncher(folder);
    ASSERT_EQ(code, 0);
    WaitForSentinel(window);
    EXPECT_EQ(MessageIds(window.Messages()),
              (std::vector<uint64_t>{platform::kWindowRequestShow, platform::kWindowRequestRaise}));
    EXPECT_TRUE(platform::IsWindowVisible(window.Handle()));
}

TEST(SingleInstance, WithoutAMarkedWindowTheSecondLauncherExitsAndSendsNothing) {
    FirstInstanceLock held;
    StandInWindow unmarked(false, StandInWindow::Mark::None);
    StandInWindow markedForAnother(false, StandInWindow::Mark::OtherValue);
    LauncherFolder folder;

    auto [pid, code] = RunSecondLauncher(folder);
    ASSERT_EQ(code, 0);
    // The sentinel goes to the front window of the class; both belong to this process.
    WaitForSentinel(markedForAnother);
    EXPECT_EQ(unmarked.Count(), 0u);
    EXPECT_EQ(markedForAnother.Count(), 0u);
    EXPECT_FALSE(folder.StartedUp());
}

TEST(SingleInstance, FirstLauncherKilledHardFreesTheLockAndLeavesNoEntryThatSwallowsTheHandOff) {
    StandInWindow window(false);
    LauncherFolder firstFolder;
    pid_t first = firstFolder.Start();
    ASSERT_TRUE(WaitFor([] { return platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName); }));

    // A process whose marked window lies in front of ours, killed as hard as the first launcher.
    std::string ready = firstFolder.Dir() / "stand_in_ready";
    std::optional<pid_t> standIn =
        platform::SpawnProcess(std::string(LAUNCHER_BINARY_DIR) + "/tests/app/test_app_window_stand_in", {ready});
    ASSERT_TRUE(standIn.has_value());
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(ready); }));
    platform::WindowHandle stale = 0;
    std::ifstream(ready) >> stale;
    ASSERT_EQ(platform::EnumerateWindows().front().handle, stale);

    kill(first, SIGKILL);
    kill(*standIn, SIGKILL);
    EXPECT_EQ(platform::WaitProcess(first, test::WaitLimit()), 128 + SIGKILL);
    EXPECT_EQ(platform::WaitProcess(*standIn, test::WaitLimit()), 128 + SIGKILL);

    EXPECT_FALSE(platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName));
    FirstInstanceLock held;
    LauncherFolder secondFolder;
    auto [pid, code] = RunSecondLauncher(secondFolder);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(WaitFor([&] { return window.Count() >= 3; }));
    EXPECT_EQ(MessageIds(window.Messages()),
              (std::vector<uint64_t>{MSG_SHOW_WINDOW, platform::kWindowRequestShow, platform::kWindowRequestRaise}));
    EXPECT_FALSE(platform::IsWindowAlive(stale));
}

// Two launchers of one folder in two sessions: each session has its own runtime folder, so the second meets no
// single-instance lock. It meets the first one's lock on the launcher folder and steps aside, while the first runs on.
TEST(SingleInstance, ALauncherOfAnotherSessionInTheSameFolderStepsAside) {
    const std::string ownRuntime = apptest::RuntimeFolder();
    LauncherFolder folder;
    const pid_t first = folder.Start();
    ASSERT_TRUE(WaitFor([&] { return folder.StartedUp(); }));

    test::TempDir otherSession;
    setenv("LAUNCHER_RUNTIME_DIR", (otherSession.Path() / "runtime").c_str(), 1);
    const std::optional<int> second = folder.Run();
    setenv("LAUNCHER_RUNTIME_DIR", ownRuntime.c_str(), 1);
    EXPECT_EQ(second, 0) << "the second launcher ran beside the first";
    EXPECT_TRUE(platform::ProcessAlive(first));
    kill(first, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(first, test::WaitLimit()), 0);
}

}  // namespace
