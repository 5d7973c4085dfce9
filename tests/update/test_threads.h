#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "kit/base/framework_thread.h"
#include "kit/base/thread_manager.h"
#include "tests/support/wait.h"

namespace applytest {

// A kit thread registered under an id (0 the UI thread, 1 the worker) for as long as it runs.
class IdThread : public kit::FrameworkThread {
public:
    explicit IdThread(int id) : FrameworkThread(id == 0 ? "TestUi" : "TestWorker"), id_(id) {
        Start();
        WaitStarted();
    }
    ~IdThread() override { Stop(); }

protected:
    void Init() override { kit::ThreadManager::RegisterThread(id_); }
    void Cleanup() override { kit::ThreadManager::UnregisterThread(); }

private:
    int id_;
};

// Runs fn on the thread registered under id and waits for it; false when it did not run in time.
inline bool RunOn(int id, std::function<void()> fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!kit::ThreadManager::PostTask(id, [fn = std::move(fn), done] {
            fn();
            done->set_value();
        })) {
        return false;
    }
    return finished.wait_for(test::WaitLimit()) == std::future_status::ready;
}

// Waits until every task posted to id so far has run.
inline bool Drain(int id) {
    return RunOn(id, [] {});
}

}  // namespace applytest
