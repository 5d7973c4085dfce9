#pragma once

#include <chrono>
#include <functional>

#include "kit/base/task.h"

namespace kit {

// The loop of one thread. The kit has a plain implementation (DefaultMessageLoop); the UI thread may
// run another one (the view's Qt event loop) behind this same interface. What every implementation
// must do:
// - PostTask / PostDelayedTask may be called from any thread, also while Run is not running yet.
//   Immediate tasks run in the order they were posted; a delayed task runs no earlier than `delay`
//   after it was posted. Tasks run one at a time on the thread that calls Run, each through RunTask.
// - Run runs tasks on the calling thread until Quit; a Quit that comes before Run makes Run return
//   at once. Tasks still queued when the loop is destroyed are destroyed without running.
// - Quit may be called from any thread.
class MessageLoop {
public:
    virtual ~MessageLoop();

    virtual void PostTask(Task task) = 0;
    virtual void PostDelayedTask(Task task, std::chrono::microseconds delay) = 0;
    virtual void Run() = 0;
    virtual void Quit() = 0;

    // Called on the loop's thread after each task has returned (the call stack holds no task then).
    // Set it on the loop's thread before tasks that depend on it run.
    void SetAfterTaskHook(std::function<void()> hook) { afterTask_ = std::move(hook); }

    // The loop that a framework thread runs on the calling thread, or null.
    static MessageLoop* Current();

protected:
    // Runs one task, destroys it, then calls the after-task hook.
    void RunTask(Task task);

private:
    friend class FrameworkThread;
    static void SetCurrent(MessageLoop* loop);

    std::function<void()> afterTask_;
};

}  // namespace kit
