#pragma once

#include <memory>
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

    // Makes every task bound so far expire at once; tasks bound afterwards work again.
    void Invalidate() { flag_ = std::make_shared<char>(0); }

private:
    std::shared_ptr<char> flag_;
};

// Base for objects whose tasks must stop with them (the framework threads, windows).
class SupportWeakCallback {
public:
    template <typename F>
    Task ToWeakCallback(F&& callable) const {
        return weakFlag_.Bind(std::forward<F>(callable));
    }

protected:
    SupportWeakCallback() = default;
    ~SupportWeakCallback() = default;
    void InvalidateWeakCallbacks() { weakFlag_.Invalidate(); }

private:
    WeakFlag weakFlag_;
};

}  // namespace kit
