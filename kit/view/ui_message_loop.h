#pragma once

// Internal (Qt): the UI thread's loop on the application's event loop.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <mutex>

#include "kit/base/message_loop.h"
#include "kit/base/task_queue.h"

namespace kit {

// Tasks wait in one queue ordered by due time and post order; a pump object on the loop's thread runs the
// due ones between Qt's own events (a queued call wakes it, a single-shot timer waits for the next delayed
// task). Nested Qt loops keep the tasks flowing.
class UiMessageLoop final : public MessageLoop {
public:
    UiMessageLoop();
    ~UiMessageLoop() override;

    void PostTask(Task task) override;
    void PostDelayedTask(Task task, std::chrono::microseconds delay) override;
    void Run() override;
    void Quit() override;

private:
    void Enqueue(Task task, std::chrono::microseconds delay);
    void Wake();
    void Pump();

    std::mutex mutex_;
    TaskQueue queue_;
    bool quit_ = false;
    bool wakePending_ = false;
    QObject* pump_ = nullptr;
    QTimer* timer_ = nullptr;
    QEventLoop* running_ = nullptr;
};

}  // namespace kit
