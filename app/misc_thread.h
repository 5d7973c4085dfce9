#pragma once

#include <chrono>
#include <cstdint>

#include "kit/base/framework_thread.h"

// The worker thread (thread 1): the update state machine, the pre-download job, every transfer and
// its callbacks. Its engine tick runs every 2 ms while there is work; while data moves it follows at once
// (the transfers' step waits on their sockets), and at rest it waits for the next posted task or the
// current state's next due time instead of waking 500 times a second. A task at rest is followed by a tick
// in the same wake-up.
class MiscThread : public kit::FrameworkThread {
public:
    MiscThread();
    ~MiscThread() override;

protected:
    void Init() override;
    void Cleanup() override;

private:
    using Clock = std::chrono::steady_clock;

    void ScheduleTick(std::chrono::microseconds delay);
    void RunTick(uint64_t generation);
    void AfterTask();

    uint64_t tickGeneration_ = 0;  // only the latest scheduled tick runs
    Clock::time_point tickDue_{};
    Clock::time_point lastTickEnd_{};
    bool tickJustRan_ = false;
};

// One engine tick: the machine's first state, the current state's and the job's OnUpdate, the
// transfers.
void MiscTick();
// How long the worker may wait for the next tick when nothing is posted to it meanwhile.
std::chrono::microseconds NextTickDelay();
