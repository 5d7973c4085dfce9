#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kit/base/message_loop.h"
#include "kit/base/task_queue.h"

namespace kit {

// The kit's own loop: one queue ordered by due time and post order, a condition variable to wait on.
class DefaultMessageLoop final : public MessageLoop {
public:
    DefaultMessageLoop() = default;
    ~DefaultMessageLoop() override;

    void PostTask(Task task) override;
    void PostDelayedTask(Task task, std::chrono::microseconds delay) override;
    void Run() override;
    void Quit() override;

private:
    void Enqueue(Task task, std::chrono::microseconds delay);

    std::mutex mutex_;
    std::condition_variable wake_;
    TaskQueue queue_;
    bool quit_ = false;
};

}  // namespace kit
