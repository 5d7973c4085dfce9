// The carousel's timer: the skip count of one tick, and the worker task against a live UI thread: it
// advances on every tick without a pick, rests after a pick, and stops with its ticker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "core/carousel_ticker.h"
#include "kit/base/thread_manager.h"
#include "tests/support/wait.h"
#include "tests/update/test_threads.h"

namespace {

using applytest::IdThread;
using applytest::RunOn;

TEST(CarouselTicker, APickRestsFourTicksAndAdvancesOnTheFifth) {
    struct Case {
        int start;
        std::vector<bool> advances;
    };
    const std::vector<Case> cases = {
        {-1, {true, true, true}},
        {3, {false, false, false, false, true, true}},
        {0, {false, true}},
    };
    for (const Case& c : cases) {
        std::atomic<int> skip{c.start};
        std::vector<bool> seen;
        for (std::size_t i = 0; i < c.advances.size(); ++i) seen.push_back(CarouselTickAdvances(skip));
        EXPECT_EQ(seen, c.advances) << "start " << c.start;
        EXPECT_EQ(skip.load(), -1) << "start " << c.start;
    }
}

// Builds the ticker on the UI thread, as the main window does, with a short period.
struct TickerOnUi {
    IdThread ui{kit::kThreadUi};
    IdThread worker{kit::kThreadWorker};
    std::atomic<int> advances{0};
    std::unique_ptr<CarouselTicker> ticker;

    TickerOnUi() {
        EXPECT_TRUE(RunOn(kit::kThreadUi, [this] {
            ticker = std::make_unique<CarouselTicker>([this] {
                EXPECT_EQ(kit::ThreadManager::CurrentThreadId(), kit::kThreadUi);
                ++advances;
            });
            EXPECT_TRUE(ticker->Start(std::chrono::microseconds(500)));
        }));
    }
    ~TickerOnUi() {
        if (ticker) RunOn(kit::kThreadUi, [this] { ticker.reset(); });
    }
};

TEST(CarouselTicker, WorkerTicksAdvanceOnTheUiThreadAndPicksHoldThemBack) {
    TickerOnUi t;
    EXPECT_TRUE(test::WaitFor([&] { return t.advances.load() >= 3; }));

    // The UI stores a long rest: once the ticks that read the old count have run out on both threads, the
    // carousel does not move, however often the UI stores it again while the worker counts down.
    ASSERT_TRUE(RunOn(kit::kThreadUi, [&] { t.ticker->SetSkip(1000000); }));
    ASSERT_TRUE(applytest::Drain(kit::kThreadWorker));
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    const int before = t.advances.load();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(RunOn(kit::kThreadUi, [&] { t.ticker->SetSkip(1000000); }));
    }
    EXPECT_TRUE(test::WaitFor([&] { return t.ticker->Skip() < 1000000; }));  // the worker counts down
    ASSERT_TRUE(applytest::Drain(kit::kThreadWorker));
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    EXPECT_EQ(t.advances.load(), before);

    ASSERT_TRUE(RunOn(kit::kThreadUi, [&] { t.ticker->SetSkip(-1); }));
    const int resumed = t.advances.load();
    EXPECT_TRUE(test::WaitFor([&] { return t.advances.load() >= resumed + 3; }));
}

TEST(CarouselTicker, NothingAdvancesOnceTheTickerIsGone) {
    TickerOnUi t;
    EXPECT_TRUE(test::WaitFor([&] { return t.advances.load() >= 1; }));
    ASSERT_TRUE(RunOn(kit::kThreadUi, [&] { t.ticker.reset(); }));
    // Ticks already on their way run out on both threads; then the count stays.
    ASSERT_TRUE(applytest::Drain(kit::kThreadWorker));
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    const int after = t.advances.load();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(applytest::Drain(kit::kThreadWorker));
        ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    }
    EXPECT_EQ(t.advances.load(), after);
}

}  // namespace
