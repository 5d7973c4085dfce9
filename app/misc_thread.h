#pragma once

#include "kit/base/framework_thread.h"

// The worker thread (thread 1): the update state machine, the pre-download job, every transfer and
// its callbacks. Its engine tick runs every 2 ms.
class MiscThread : public kit::FrameworkThread {
public:
    MiscThread();
    ~MiscThread() override;

protected:
    void Init() override;
    void Cleanup() override;
};

// One engine tick: the machine's first state, the current state's and the job's OnUpdate, the
// transfers.
void MiscTick();
