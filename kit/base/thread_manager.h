#pragma once

#include <chrono>

#include "kit/base/task.h"

namespace kit {

// The launcher's two thread ids: the UI thread and the worker thread.
enum ThreadId : int {
    kThreadUi = 0,
    kThreadWorker = 1,
};

// Process-wide registry of thread ids. A thread registers itself (its current MessageLoop) under an
// id; tasks posted to an id run on that thread, in the order they were posted. A task posted to an id
// under which no thread is registered is dropped: it is destroyed, with everything it captures, at
// once on the posting thread.
class ThreadManager {
public:
    // Registers the calling thread's loop (MessageLoop::Current()) under `id`. False when the calling
    // thread runs no loop or the id is taken.
    static bool RegisterThread(int id);
    // Unregisters the calling thread; later posts to its id are dropped.
    static void UnregisterThread();
    // The id the calling thread is registered under, or -1.
    static int CurrentThreadId();

    // False when the task was dropped.
    static bool PostTask(int id, Task task);
    static bool PostDelayedTask(int id, Task task, std::chrono::microseconds delay);
    // Runs `task` first one delay after posting and posts it again one delay after each run returns,
    // `times` runs in all (-1: no end). A bound task that has expired is neither run nor posted again;
    // the repetition also ends when the id is no longer registered.
    static bool PostRepeatedTask(int id, Task task, std::chrono::microseconds delay, int times = -1);
};

}  // namespace kit
