/*
 * Runs queued tasks on the thread that calls Run, with one mutex guarding the queue and the quit
 * flag. Enqueue pushes under the lock, then wakes the loop. The lock is released while a task
 * runs, so tasks can post to the same loop.
 */
#include "kit/base/default_message_loop.h"

#include <optional>

namespace kit {

DefaultMessageLoop::~DefaultMessageLoop() {
    TaskQueue leftover;
    {
        std::lock_guard lock(mutex_);
        leftover = queue_.TakeAll();
    }
    // Destroyed outside the lock: a capture's destructor may post again.
}

void DefaultMessageLoop::PostTask(Task task) { Enqueue(std::move(task), std::chrono::microseconds::zero()); }

void DefaultMessageLoop::PostDelayedTask(Task task, std::chrono::microseconds delay) {
    Enqueue(std::move(task), delay);
}

void DefaultMessageLoop::Enqueue(Task task, std::chrono::microseconds delay) {
    {
        std::lock_guard lock(mutex_);
        queue_.Push(std::move(task), delay);
    }
    wake_.notify_one();
}

void DefaultMessageLoop::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (queue_.Empty()) {
            wake_.wait(lock);
            continue;
        }
        std::optional<Task> task = queue_.TakeDue(TaskQueue::Clock::now());
        if (!task) {
            // Nothing is due yet, so it sleeps until the earliest due time; a new post wakes it
            // and the next pass recomputes the deadline.
            wake_.wait_until(lock, queue_.NextDue());
            continue;
        }
        lock.unlock();
        RunTask(std::move(*task));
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
