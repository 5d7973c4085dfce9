#pragma once

#include <chrono>
#include <cstdint>

#include "kit/base/framework_thread.h"

// The worker thread (thread 1): runs the update state machine, the pre-download job and every transfer with its
// callbacks, ticking the engine often while there is work and resting until the next task or due time otherwise.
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
