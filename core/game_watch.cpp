#include "core/game_watch.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/base/thread_manager.h"
#include "platform/named_lock.h"

namespace {

constexpr std::chrono::milliseconds kInstancePoll{250};

std::atomic<int>& OpenWatches() {
    static std::atomic<int> watches{0};
    return watches;
}

// Through the worker, so that the show follows the hide the worker sends after a start that succeeded,
// even when the game ends before that hide has been sent.
void ShowTheLauncher() {
    kit::ThreadManager::PostTask(kit::kThreadWorker,
                                 [] { LauncherData::Instance().SendToMainWindow(MSG_SHOW_WINDOW, 0, 0); });
}

// A game client may live on in another process that holds the instance lock.
void WaitWhileTheGameHoldsItsLock() {
    while (platform::NamedLockHeldElsewhere(platform::kGameInstanceName)) std::this_thread::sleep_for(kInstancePoll);
}

}  // namespace

void BeginGameWatch() { ++OpenWatches(); }

void DropGameWatch() { --OpenWatches(); }

void EndGameWatchOnceTheGameIsOver() {
    WaitWhileTheGameHoldsItsLock();
    if (--OpenWatches() == 0) ShowTheLauncher();
}

void WatchTheRunningGame() {
    BeginGameWatch();
    std::thread(EndGameWatchOnceTheGameIsOver).detach();
}
