#include "kit/base/thread_manager.h"

#include <map>
#include <memory>
#include <mutex>

#include "kit/base/message_loop.h"

namespace kit {

namespace {

// Posting happens under the registry's lock, so a loop cannot be unregistered and destroyed while a
// task is being handed to it. A dropped task is destroyed after the lock is released.
struct Registry {
    std::mutex mutex;
    std::map<int, MessageLoop*> loops;
};

// Never destroyed: a thread the process leaves running, such as one that waits for the game to end, may
// still post while the process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

thread_local int currentId = -1;

bool Post(int id, Task& task, std::chrono::microseconds delay, bool delayed) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.loops.find(id);
    if (found == registry.loops.end()) return false;
    if (delayed) {
        found->second->PostDelayedTask(std::move(task), delay);
    } else {
        found->second->PostTask(std::move(task));
    }
    return true;
}

struct Repetition {
    int id;
    Task task;
    std::chrono::microseconds delay;
    int remaining;  // -1: no end
};

bool ScheduleRepetition(std::shared_ptr<Repetition> repetition);

void RunRepetition(const std::shared_ptr<Repetition>& repetition) {
    if (repetition->task.Expired()) return;
    repetition->task();
    if (repetition->remaining > 0) --repetition->remaining;
    if (repetition->remaining == 0 || repetition->task.Expired()) return;
    ScheduleRepetition(repetition);
}

bool ScheduleRepetition(std::shared_ptr<Repetition> repetition) {
    int id = repetition->id;
    std::chrono::microseconds delay = repetition->delay;
    Task step([repetition = std::move(repetition)] { RunRepetition(repetition); });
    return Post(id, step, delay, true);
}

}  // namespace

bool ThreadManager::RegisterThread(int id) {
    MessageLoop* loop = MessageLoop::Current();
    if (loop == nullptr || currentId != -1) return false;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.loops.emplace(id, loop).second) return false;
    currentId = id;
    return true;
}

void ThreadManager::UnregisterThread() {
    if (currentId == -1) return;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.loops.erase(currentId);
    currentId = -1;
}

int ThreadManager::CurrentThreadId() { return currentId; }

bool ThreadManager::PostTask(int id, Task task) { return Post(id, task, std::chrono::microseconds::zero(), false); }

bool ThreadManager::PostDelayedTask(int id, Task task, std::chrono::microseconds delay) {
    return Post(id, task, delay, true);
}

bool ThreadManager::PostRepeatedTask(int id, Task task, std::chrono::microseconds delay, int times) {
    if (times == 0 || !task) return false;
    return ScheduleRepetition(
        std::make_shared<Repetition>(Repetition{id, std::move(task), delay, times < 0 ? -1 : times}));
}

}  // namespace kit
