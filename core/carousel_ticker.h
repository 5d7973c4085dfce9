#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "kit/base/weak_callback.h"

// One tick of the carousel's timer on the worker: below 0 the carousel advances (true); otherwise the
// count goes down by one through a compare-and-swap, so a value the UI thread stored meanwhile is kept.
bool CarouselTickAdvances(std::atomic<int>& skip);

// The carousel's timer. A repeating worker task that reaches nothing but the skip counter it shares with
// the main window; each tick that does not skip posts the advance to the UI thread, where it runs only
// while the ticker lives. Made, changed and destroyed on the UI thread.
class CarouselTicker {
public:
    static constexpr std::chrono::microseconds kPeriod{2'000'000};

    explicit CarouselTicker(std::function<void()> advance);
    ~CarouselTicker();
    CarouselTicker(const CarouselTicker&) = delete;
    CarouselTicker& operator=(const CarouselTicker&) = delete;

    // Starts the worker task, without end; false when no worker runs.
    bool Start(std::chrono::microseconds period = kPeriod);
    // Ticks to let pass before the next advance (-1: advance on every tick).
    void SetSkip(int ticks) { shared_->skip.store(ticks); }
    int Skip() const { return shared_->skip.load(); }

private:
    struct Shared {
        std::atomic<int> skip{-1};
        std::function<void()> advance;  // UI thread only
    };

    std::shared_ptr<Shared> shared_;
    kit::WeakFlag flag_;
};
