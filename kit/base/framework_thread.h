#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/base/message_loop.h"
#include "kit/base/weak_callback.h"

namespace kit {

// A thread with a loop: Init, the started event, the loop until quit, Cleanup. Start runs this on a
// new OS thread; RunOnCurrentThread runs it on the calling thread. The loop is created on the thread
// that runs it (CreateLoop) and destroyed there after Cleanup, together with the tasks still queued.
class FrameworkThread : public SupportWeakCallback {
public:
    explicit FrameworkThread(std::string name);
    // Stops the thread if it still runs. A subclass stops it in its own destructor already, so its
    // Cleanup never runs on a half-destroyed object.
    virtual ~FrameworkThread();
    FrameworkThread(const FrameworkThread&) = delete;
    FrameworkThread& operator=(const FrameworkThread&) = delete;

    // Starts the OS thread; false when it could not be created (or was already started).
    bool Start();
    // Waits until Init has returned on the thread; false when the thread was never started.
    bool WaitStarted();
    // Asks the loop to quit (from any thread, also before the loop runs).
    void Quit();
    // Quit, then wait until the OS thread has ended (its Cleanup has then run).
    void Stop();
    // Init, started event, loop until Quit, Cleanup, on the calling thread.
    void RunOnCurrentThread();

    const std::string& Name() const { return name_; }

protected:
    virtual void Init() {}
    virtual void Cleanup() {}
    // The loop this thread runs; the UI thread may supply another implementation.
    virtual std::unique_ptr<MessageLoop> CreateLoop();

private:
    void Body();

    std::string name_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable startedChanged_;
    MessageLoop* loop_ = nullptr;
    bool started_ = false;
    bool launched_ = false;
    bool quitRequested_ = false;
};

}  // namespace kit
