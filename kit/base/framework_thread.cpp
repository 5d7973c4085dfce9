/*
 * Drives one thread's life under one mutex. Start or RunOnCurrentThread marks it launched and runs
 * Body, which publishes the loop for Quit, runs Init, signals started, runs the loop, runs Cleanup
 * and destroys the loop. A Quit that comes before the loop is published waits in quitRequested_.
 */
#include "kit/base/framework_thread.h"

#include <system_error>

#include "kit/base/default_message_loop.h"

namespace kit {

FrameworkThread::FrameworkThread(std::string name) : name_(std::move(name)) {}

FrameworkThread::~FrameworkThread() { Stop(); }

std::unique_ptr<MessageLoop> FrameworkThread::CreateLoop() { return std::make_unique<DefaultMessageLoop>(); }

bool FrameworkThread::Start() {
    std::lock_guard lock(mutex_);
    if (launched_) return false;
    try {
        thread_ = std::thread([this] { Body(); });
    } catch (const std::system_error&) {
        return false;
    }
    launched_ = true;
    return true;
}

bool FrameworkThread::WaitStarted() {
    std::unique_lock lock(mutex_);
    if (!launched_) return false;
    // Blocks until Body sets started_, which happens only after Init returns.
    startedChanged_.wait(lock, [this] { return started_; });
    return true;
}

void FrameworkThread::Quit() {
    std::lock_guard lock(mutex_);
    quitRequested_ = true;
    if (loop_ != nullptr) loop_->Quit();
}

void FrameworkThread::Stop() {
    Quit();
    // Stop called on the thread itself only quits: joining itself would make std::thread report a
    // deadlock error.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FrameworkThread::RunOnCurrentThread() {
    {
        std::lock_guard lock(mutex_);
        launched_ = true;
    }
    Body();
}

void FrameworkThread::Body() {
    std::unique_ptr<MessageLoop> loop = CreateLoop();
    MessageLoop::SetCurrent(loop.get());
    {
        std::lock_guard lock(mutex_);
        loop_ = loop.get();
        // Applies a Quit that came before the loop existed, so Run returns at once.
        if (quitRequested_) loop_->Quit();
    }
    Init();
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    startedChanged_.notify_all();
    loop->Run();
    Cleanup();
    {
        std::lock_guard lock(mutex_);
        loop_ = nullptr;
    }
    MessageLoop::SetCurrent(nullptr);
    // Tasks still queued are destroyed here, on the thread that would have run them.
    loop.reset();
}

}  // namespace kit
