/*
 * Runs the UI thread's tasks on Qt's event loop. Posting puts a task in a mutex-guarded TaskQueue
 * and queues a call to Pump unless one is already pending. Pump runs up to 64 due tasks, then
 * wakes itself again or sets a single-shot timer for the next delayed task. Quit sets a flag that
 * stops Pump and queues the event loop's end on the pump's thread.
 */
#include "kit/view/ui_message_loop.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

#include "kit/base/thread_manager.h"
#include "kit/view/ui_application.h"

namespace kit {

std::unique_ptr<MessageLoop> CreateUiMessageLoop(bool startUi) {
    if (startUi && !IsUiStarted()) {
        static char name[] = "launcher";
        static char* argv[] = {name, nullptr};
        StartUi(1, argv);
    }
    return std::make_unique<UiMessageLoop>();
}

void QuitUiAfterQueuedTasks() {
    // In post order: this runs after everything queued before it, and its quit stops the rest.
    ThreadManager::PostTask(kThreadUi, [] {
        if (MessageLoop* loop = MessageLoop::Current()) loop->Quit();
    });
}

// The timer is the pump's child, so deleting the pump in the destructor deletes it too.
UiMessageLoop::UiMessageLoop() : pump_(new QObject()), timer_(new QTimer(pump_)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, pump_, [this] { Pump(); });
}

UiMessageLoop::~UiMessageLoop() {
    // Pending wake-ups die with the pump; leftover tasks are destroyed outside the lock (a capture's
    // destructor may post again).
    delete pump_;
    TaskQueue leftover;
    {
        std::lock_guard lock(mutex_);
        leftover = queue_.TakeAll();
    }
}

void UiMessageLoop::PostTask(Task task) { Enqueue(std::move(task), std::chrono::microseconds::zero()); }

void UiMessageLoop::PostDelayedTask(Task task, std::chrono::microseconds delay) { Enqueue(std::move(task), delay); }

void UiMessageLoop::Enqueue(Task task, std::chrono::microseconds delay) {
    {
        std::lock_guard lock(mutex_);
        queue_.Push(std::move(task), delay);
        // A queued Pump will see this task anyway, so only the first post since the last Pump
        // queues a call.
        if (wakePending_) return;
        wakePending_ = true;
    }
    Wake();
}

void UiMessageLoop::Wake() {
    QMetaObject::invokeMethod(
        pump_, [this] { Pump(); }, Qt::QueuedConnection);
}

void UiMessageLoop::Pump() {
    {
        std::lock_guard lock(mutex_);
        // Cleared before tasks are taken, so a post made while they run queues a fresh wake-up.
        wakePending_ = false;
    }
    // A bounded batch per turn keeps Qt's own events (painting, input) flowing between tasks.
    for (int ran = 0; ran < 64; ++ran) {
        std::optional<Task> task;
        {
            std::lock_guard lock(mutex_);
            if (quit_) break;
            task = queue_.TakeDue(TaskQueue::Clock::now());
        }
        if (!task) break;
        RunTask(std::move(*task));
    }
    std::lock_guard lock(mutex_);
    if (quit_ || queue_.Empty()) return;
    auto due = queue_.NextDue();
    auto now = TaskQueue::Clock::now();
    // Already due, as when the batch of 64 ran out: the loop wakes at once instead of waiting on
    // the timer.
    if (due <= now) {
        if (!wakePending_) {
            wakePending_ = true;
            Wake();
        }
        return;
    }
    // Rounded up to whole milliseconds and at least 1, so the timer never fires early: a task due
    // in 2.3 ms waits 3 ms.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    timer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, wait.count())));
}

void UiMessageLoop::Run() {
    {
        std::lock_guard lock(mutex_);
        if (quit_) return;
    }
    QEventLoop loop;
    // running_ lets Quit end this loop, and the Wake runs tasks posted before Run.
    running_ = &loop;
    Wake();
    loop.exec();
    running_ = nullptr;
}

void UiMessageLoop::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    QMetaObject::invokeMethod(
        pump_,
        [this] {
            timer_->stop();
            if (running_ != nullptr) running_->quit();
        },
        Qt::QueuedConnection);
}

}  // namespace kit
