#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "kit/base/task.h"

namespace kit {

// Owner token for weak binding: tasks bound through it stop (are neither run nor posted again) once
// the token is destroyed or invalidated. Hold it as the last member of the owning object, or call
// Invalidate() at the start of the owner's destructor, so no bound task runs on a half-destroyed owner.
// The check happens when the task is about to run, on the thread that runs it; destroy the owner on
// that thread (or after that thread has ended) so a check cannot race with the destruction.
class WeakFlag {
public:
    WeakFlag() : flag_(std::make_shared<char>(0)) {}
    ~WeakFlag() = default;
    WeakFlag(const WeakFlag&) = delete;
    WeakFlag& operator=(const WeakFlag&) = delete;

    // A task that runs `callable` only while this token lives.
    template <typename F>
    Task Bind(F&& callable) const {
        Task task(std::forward<F>(callable));
        task.owner_ = flag_;
        task.bound_ = true;
        return task;
    }

    // A function that calls `callable` with its arguments only while this token lives; a call after the
    // token is gone (or invalidated) does nothing. Same thread rule as for tasks.
    template <typename... Args, typename F>
    std::function<void(Args...)> BindFunction(F&& callable) const {
        std::weak_ptr<char> owner = flag_;
        return [owner, fn = std::decay_t<F>(std::forward<F>(callable))](Args... args) mutable {
            if (owner.expired()) return;
            fn(std::forward<Args>(args)...);
        };
    }

    // Makes every task bound so far expire at once; tasks bound afterwards work again.
    void Invalidate() { flag_ = std::make_shared<char>(0); }

private:
    std::shared_ptr<char> flag_;
};

// Base for objects whose tasks must stop with them (the framework threads, windows).
//
// Work handed to the worker thread never captures a window: the window lives on thread 0 and may go
// while the worker runs, and the weak check is only sound on the thread that destroys the owner. Put
// what the worker fills in into a shared state (std::shared_ptr captured by value), and post the result
// back to thread 0 through the window's weak callback:
//
//   auto state = std::make_shared<Result>();
//   ThreadManager::PostTask(kThreadWorker, [state, done = ToWeakCallback([this, state] { Show(*state); })]() mutable {
//       *state = Compute();
//       ThreadManager::PostTask(kThreadUi, std::move(done));
//   });
class SupportWeakCallback {
public:
    template <typename F>
    Task ToWeakCallback(F&& callable) const {
        return weakFlag_.Bind(std::forward<F>(callable));
    }
    // The same for handlers that take arguments: ToWeakFunction<int>([this](int result) { ... }).
    template <typename... Args, typename F>
    std::function<void(Args...)> ToWeakFunction(F&& callable) const {
        return weakFlag_.template BindFunction<Args...>(std::forward<F>(callable));
    }

protected:
    SupportWeakCallback() = default;
    ~SupportWeakCallback() = default;
    void InvalidateWeakCallbacks() { weakFlag_.Invalidate(); }

private:
    WeakFlag weakFlag_;
};

}  // namespace kit
