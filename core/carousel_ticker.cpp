/*
 * Runs the carousel's timer as a repeating worker task that shares only a heap block with the
 * ticker. Each tick either counts the skip value down or posts the advance to the UI thread. The
 * block is held by shared pointers, so tasks still queued after the ticker dies find live memory.
 */
#include "core/carousel_ticker.h"

#include <utility>

#include "kit/base/thread_manager.h"

// With skip at 2, three ticks pass (2→1, 1→0, 0→-1), and the fourth advances. From -1 on, every
// tick advances.
bool CarouselTickAdvances(std::atomic<int>& skip) {
    int seen = skip.load();
    if (seen < 0) return true;
    // A failed swap keeps the UI thread's new value, and this tick still does not advance.
    skip.compare_exchange_strong(seen, seen - 1);
    return false;
}

CarouselTicker::CarouselTicker(std::function<void()> advance) : shared_(std::make_shared<Shared>()) {
    shared_->advance = std::move(advance);
}

CarouselTicker::~CarouselTicker() {
    // Advances already posted find nothing to run; the worker task ends at its next turn.
    shared_->advance = nullptr;
    flag_.Invalidate();
}

bool CarouselTicker::Start(std::chrono::microseconds period) {
    std::shared_ptr<Shared> shared = shared_;
    return kit::ThreadManager::PostRepeatedTask(kit::kThreadWorker, flag_.Bind([shared] {
        if (!CarouselTickAdvances(shared->skip)) return;
        kit::ThreadManager::PostTask(kit::kThreadUi, [shared] {
            if (shared->advance) shared->advance();
        });
    }),
                                                period);
}
