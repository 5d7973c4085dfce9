/*
 * Keys each task by due time plus an increasing sequence number, so the map's first entry is the
 * earliest task and ties keep posting order.
 */
#include "kit/base/task_queue.h"

namespace kit {

void TaskQueue::Push(Task task, std::chrono::microseconds delay) {
    // Without the clamp, a negative delay would place the task ahead of immediate tasks posted
    // earlier.
    if (delay < std::chrono::microseconds::zero()) delay = std::chrono::microseconds::zero();
    tasks_.emplace(Key{Clock::now() + delay, nextSequence_++}, std::move(task));
}

std::optional<Task> TaskQueue::TakeDue(Clock::time_point now) {
    if (tasks_.empty() || tasks_.begin()->first.first > now) return std::nullopt;
    Task task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    return task;
}

}  // namespace kit
