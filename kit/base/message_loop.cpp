#include "kit/base/message_loop.h"

namespace kit {

namespace {
thread_local MessageLoop* currentLoop = nullptr;
}

MessageLoop::~MessageLoop() = default;

MessageLoop* MessageLoop::Current() { return currentLoop; }

void MessageLoop::SetCurrent(MessageLoop* loop) { currentLoop = loop; }

void MessageLoop::RunTask(Task task) {
    task();
    // Destroy the task's captures before the hook, so the hook sees the stack and the task gone.
    task = Task();
    if (afterTask_) afterTask_();
}

}  // namespace kit
