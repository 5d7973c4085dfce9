#pragma once

#include <functional>
#include <memory>

#include "app/misc_thread.h"
#include "kit/base/framework_thread.h"

// The exit code of an exit whose worker did not end within a few seconds of its stop.
inline constexpr int kWorkerStuckExitCode = 3;

// The UI thread (thread 0), run on the entry thread. It owns the worker thread object.
class MainThread : public kit::FrameworkThread {
public:
    MainThread();
    ~MainThread() override;

    // Runs on the UI thread once its loop has ended, before the exit's work (the worker's stop, the second
    // stage).
    void OnLoopEnded(std::function<void()> ended) { loopEnded_ = std::move(ended); }

protected:
    void Init() override;
    void Cleanup() override;
    // The UI's event loop when the launcher is built with its UI.
    std::unique_ptr<kit::MessageLoop> CreateLoop() override;

private:
    std::unique_ptr<MiscThread> miscThread_;
    std::function<void()> loopEnded_;
};

// The 500 ms UI tick: MSG_PREDLC_TICK to the main window.
void UiTick();
