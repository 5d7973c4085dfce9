#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace kit {

// A move-only closure posted to a thread. It may carry move-only captures; whatever it captures is
// destroyed together with it, also when it is dropped without running. A task made by
// WeakFlag::Bind is bound to an owner: once the owner is gone it no longer runs (Expired() is true).
class Task {
public:
    Task() = default;

    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Task> && std::invocable<std::decay_t<F>&>)
        Task(F&& callable)  // NOLINT: implicit, so lambdas convert where a Task is expected
        : body_(std::make_unique<Body<std::decay_t<F>>>(std::forward<F>(callable))) {}

    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() = default;

    explicit operator bool() const { return body_ != nullptr; }

    // True when the task is bound to an owner that has been destroyed.
    bool Expired() const { return bound_ && owner_.expired(); }

    // Runs the closure unless it is empty or expired.
    void operator()() {
        if (body_ && !Expired()) body_->Call();
    }

private:
    friend class WeakFlag;

    struct BodyBase {
        virtual ~BodyBase() = default;
        virtual void Call() = 0;
    };
    template <typename F>
    struct Body final : BodyBase {
        template <typename G>
        explicit Body(G&& g) : fn(std::forward<G>(g)) {}
        void Call() override { fn(); }
        F fn;
    };

    std::unique_ptr<BodyBase> body_;
    std::weak_ptr<const void> owner_;
    bool bound_ = false;
};

}  // namespace kit
