#include "kit/base/default_message_loop.h"

namespace kit {

DefaultMessageLoop::~DefaultMessageLoop() {
    std::map<Key, Task> leftover;
    {
        std::lock_guard lock(mutex_);
        leftover.swap(queue_);
    }
    // Destroyed outside the lock: a capture's destructor may post again.
}

void DefaultMessageLoop::PostTask(Task task) { Enqueue(std::move(task), Clock::duration::zero()); }

void DefaultMessageLoop::PostDelayedTask(Task task, std::chrono::microseconds delay) {
    Enqueue(std::move(task), delay < std::chrono::microseconds::zero() ? Clock::duration::zero() : delay);
}

void DefaultMessageLoop::Enqueue(Task task, Clock::duration delay) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(Key{Clock::now() + delay, nextSequence_++}, std::move(task));
    }
    wake_.notify_one();
}

void DefaultMessageLoop::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = queue_.begin();
        if (first->first.first > Clock::now()) {
            wake_.wait_until(lock, first->first.first);
            continue;
        }
        Task task = std::move(first->second);
        queue_.erase(first);
        lock.unlock();
        RunTask(std::move(task));
        lock.lock();
    }
}

void DefaultMessageLoop::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

}  // namespace kit
