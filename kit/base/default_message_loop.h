#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "kit/base/message_loop.h"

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
    using Clock = std::chrono::steady_clock;
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    void Enqueue(Task task, Clock::duration delay);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Task> queue_;
    std::uint64_t nextSequence_ = 0;
    bool quit_ = false;
};

}  // namespace kit
