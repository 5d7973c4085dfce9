#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "kit/base/task.h"

namespace kit {

// Tasks ordered by due time, in posting order among equal times. Not locked: the loop that owns it
// guards it with its own mutex.
class TaskQueue {
public:
    using Clock = std::chrono::steady_clock;

    // A negative delay counts as none.
    void Push(Task task, std::chrono::microseconds delay);
    bool Empty() const { return tasks_.empty(); }
    // When the first task is due; the queue must not be empty.
    Clock::time_point NextDue() const { return tasks_.begin()->first.first; }
    // The first task when it is due at `now`; nothing otherwise.
    std::optional<Task> TakeDue(Clock::time_point now);
    // Empties the queue; the caller destroys what it gets outside its lock (a capture's destructor may post).
    TaskQueue TakeAll() { return std::exchange(*this, TaskQueue()); }

private:
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    std::map<Key, Task> tasks_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace kit
