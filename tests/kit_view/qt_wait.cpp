/*
 * Test waits that pump the calling thread's Qt loop: SpinUntil polls a condition between short
 * slices of event processing, and Spin and DrainUi are built on it.
 */
#include "tests/kit_view/qt_wait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

#include "kit/base/thread_manager.h"
#include "tests/support/wait.h"

namespace test {

bool SpinUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + WaitLimit();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Handles events for at most 20 ms, then sleeps 2 ms, so each pass of the wait takes about
        // 22 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Spin(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    SpinUntil([&] { return std::chrono::steady_clock::now() > deadline; });
}

void DrainUi() {
    for (int round = 0; round < 5; ++round) {
        bool ran = false;
        // Each round's sentinel runs after the tasks queued before it, and the five rounds also
        // reach what those tasks post.
        kit::ThreadManager::PostTask(kit::kThreadUi, [&ran] { ran = true; });
        SpinUntil([&ran] { return ran; });
    }
}

}  // namespace test
