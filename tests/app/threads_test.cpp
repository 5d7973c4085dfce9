#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_thread.h"
#include "app/misc_thread.h"
#include "core/launcher_data.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "kit/base/thread_manager.h"
#include "platform/window_directory.h"
#include "tests/app/app_test_util.h"
#include "tests/core/fresh_launcher_data.h"

namespace {

using namespace std::chrono_literals;
using apptest::WaitFor;
using Clock = std::chrono::steady_clock;

// Runs the test in a fresh current folder, as the launcher runs in its own.
class LauncherThreads : public test::FreshLauncherTest {
protected:
    void SetUp() override {
        FreshLauncherTest::SetUp();
        apptest::RuntimeFolder();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
        // The launcher road of the first tick asks a directory server that refuses at once.
        test::WriteLocalSettings(dir_.Path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

private:
    test::TempDir dir_;
    std::filesystem::path previous_;
};

struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    bool Has(const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> Copy() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// A state that, on its first tick, hands over to another state and then goes on using itself.
class ReplacingState : public State {
public:
    ReplacingState(Journal& journal, std::string name, StateType type, bool handOver)
        : State(1), name(std::move(name)), journal_(journal), type_(type), handOver_(handOver) {}
    ~ReplacingState() override { journal_.Add(name + ".destroyed"); }

    StateType GetType() const override { return type_; }
    void OnEnter(State*) override {}
    void OnExit(State*) override {}
    void OnUpdate() override {
        if (!handOver_) return;
        handOver_ = false;
        journal_.Add(name + ".update.begin");
        LauncherData::Instance().ChangeState(
            std::make_unique<ReplacingState>(journal_, "next", StateTypeCheckVersion, false));
        detail = "written after the change";
        journal_.Add(name + ".update.end");
    }

    std::string name;

private:
    Journal& journal_;
    StateType type_;
    bool handOver_;
};

TEST_F(LauncherThreads, WorkerDestroysAReplacedStateOnlyAfterTheTickThatReplacedItReturns) {
    Journal journal;
    // Without the settings' start-up the refusing server is set here; the first tick's road then ends
    // at once in the idle state.
    LauncherData::Instance().serverConfig.GateURLs = {"http://127.0.0.1:1/"};
    {
        MiscThread worker;
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.WaitStarted());
        ASSERT_TRUE(WaitFor([] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; }));
        ASSERT_TRUE(kit::ThreadManager::PostTask(kit::kThreadWorker, [&journal] {
            LauncherData::Instance().ChangeState(
                std::make_unique<ReplacingState>(journal, "first", StateTypePrepare, true));
        }));
        // Destroyed by the worker itself, long before its shutdown.
        ASSERT_TRUE(WaitFor([&] { return journal.Has("first.destroyed"); }));
        EXPECT_EQ(journal.Copy(),
                  (std::vector<std::string>{"first.update.begin", "first.update.end", "first.destroyed"}));
        EXPECT_EQ(LauncherData::Instance().GetRunStatus().stateType, StateTypeCheckVersion);
        worker.Stop();
    }
    EXPECT_TRUE(journal.Has("next.destroyed")) << "the worker's shutdown destroys the current state";
    EXPECT_EQ(LauncherData::Instance().GetRunStatus().stateType, StateTypeNone);
    EXPECT_FALSE(kit::ThreadManager::PostTask(kit::kThreadWorker, [] {})) << "dropped after the worker ended";
}

// A state that counts its ticks and says how long it can rest.
class CountingState : public State {
public:
    CountingState(std::atomic<int>& ticks, uint32_t restMs) : State(1), ticks_(ticks), restMs_(restMs) {}
    StateType GetType() const override { return StateTypeCheckVersion; }
    void OnEnter(State*) override {}
    void OnExit(State*) override {}
    void OnUpdate() override { ++ticks_; }
    uint32_t IdleMilliseconds() const override { return restMs_; }

private:
    std::atomic<int>& ticks_;
    uint32_t restMs_;
};

TEST_F(LauncherThreads, WorkerTicksEveryPeriodWhileAStateWantsItAndRestsWhileNothingIsDue) {
    struct Row {
        uint32_t restMs;
        int fewest;
        std::chrono::milliseconds gap;  // the shortest time between two ticks
        int beyondGaps;                 // ticks allowed on top of one per gap
    };
    // Over about half a second: a state that wants every tick gets about 250 of them (a loaded machine gives
    // fewer); one that rests for ten minutes gets the tick after its installing task and then at most the
    // one the longest rest still brings. The most allowed grows with the time the ticks were counted over,
    // so a late wake-up of the test cannot fail it.
    for (const Row& row : {Row{0, 50, 2ms, 1}, Row{600000, 1, 1000ms, 3}}) {
        LauncherData::Instance().serverConfig.GateURLs = {"http://127.0.0.1:1/"};
        std::atomic<int> ticks = 0;
        std::atomic<Clock::time_point> installed{Clock::time_point{}};
        MiscThread worker;
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.WaitStarted());
        ASSERT_TRUE(WaitFor([] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; }));
        ASSERT_TRUE(kit::ThreadManager::PostTask(kit::kThreadWorker, [&ticks, &row, &installed] {
            installed = Clock::now();
            LauncherData::Instance().ChangeState(std::make_unique<CountingState>(ticks, row.restMs));
        }));
        ASSERT_TRUE(WaitFor([&] { return installed.load() != Clock::time_point{}; }));
        // The stretch the ticks are counted over.
        std::this_thread::sleep_for(500ms);
        const int counted = ticks;
        const auto counting = Clock::now() - installed.load();
        worker.Stop();
        const int most = row.beyondGaps + static_cast<int>(counting / row.gap);
        EXPECT_GE(counted, row.fewest) << "rest " << row.restMs;
        EXPECT_LE(counted, most) << "rest " << row.restMs;
    }
}

TEST_F(LauncherThreads, UiThreadTicksTheMainWindowUntilItsLoopEnds) {
    std::mutex mutex;
    std::vector<Clock::time_point> ticks;
    std::atomic<platform::WindowHandle> window = platform::kNoWindow;
    MainThread ui;
    std::thread uiThread([&] { ui.RunOnCurrentThread(); });

    // The worker runs by the time the UI thread takes tasks.
    ASSERT_TRUE(WaitFor([&] {
        return kit::ThreadManager::PostTask(kit::kThreadUi, [&] {
            platform::WindowSpec spec;
            spec.className = "Launcher";
            spec.handler = [&](const platform::WindowMessage& message) -> uint64_t {
                if (message.message == MSG_PREDLC_TICK) {
                    std::lock_guard lock(mutex);
                    ticks.push_back(Clock::now());
                }
                return 0;
            };
            platform::WindowHandle made = platform::RegisterWindow(std::move(spec));
            LauncherData::Instance().SetMainWindow(made);
            window = made;
        });
    }));
    ASSERT_TRUE(WaitFor([&] { return window.load() != platform::kNoWindow; }));
    EXPECT_TRUE(kit::ThreadManager::PostTask(kit::kThreadWorker, [] {})) << "the worker started with the UI";
    EXPECT_EQ(platform::GetWindowProperty(window, kLauncherWindowProperty), window.load());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return ticks.size() >= 3;
    }));

    std::atomic<bool> cleared = false;
    kit::ThreadManager::PostTask(kit::kThreadUi, [&] {
        LauncherData::Instance().SetMainWindow(platform::kNoWindow);
        platform::UnregisterWindow(window);
        cleared = true;
    });
    ASSERT_TRUE(WaitFor([&] { return cleared.load(); }));
    ui.Quit();
    uiThread.join();

    std::lock_guard lock(mutex);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 400ms) << "tick " << i;
    EXPECT_FALSE(kit::ThreadManager::PostTask(kit::kThreadWorker, [] {})) << "the UI's cleanup stopped the worker";
    EXPECT_FALSE(kit::ThreadManager::PostTask(kit::kThreadUi, [] {}));
}

}  // namespace
