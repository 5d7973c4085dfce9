#include "app/misc_thread.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "core/launcher_data.h"
#include "core/state.h"
#include "core/telemetry_events.h"
#include "download/download_manager.h"
#include "kit/base/message_loop.h"
#include "kit/base/thread_manager.h"
#include "update/road.h"
#include "update/road_state_makers.h"

namespace {

constexpr std::chrono::microseconds kEngineTickPeriod{2000};
// At rest the tick still comes at least this often, so a due time nobody announced is never missed by long.
constexpr std::chrono::microseconds kLongestRest{5000000};

// The engine's hooks into the launcher around it.
DownloadHooks LauncherDownloadHooks() {
    DownloadHooks hooks;
    hooks.sendToMainWindow = [](uint32_t message, int64_t wParam, int64_t lParam) {
        LauncherData::Instance().SendToMainWindow(message, static_cast<uint64_t>(wParam),
                                                  static_cast<uint64_t>(lParam));
    };
    hooks.publishRunStatus = [] { LauncherData::Instance().PublishRunStatus(); };
    hooks.readSpeedLimit = [](int mode) {
        const EnvConfig settings = LauncherData::Instance().Snapshot().envConfig;
        return mode == 0 ? SpeedLimitSetting{settings.downloadLimit, settings.downloadSpeed}
                         : SpeedLimitSetting{settings.predlcLimit, settings.predlcSpeed};
    };
    AddTelemetryHooks(hooks);
    return hooks;
}

}  // namespace

MiscThread::MiscThread() : FrameworkThread("MiscThread") {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() {
    kit::ThreadManager::RegisterThread(kit::kThreadWorker);
    // A state replaced by ChangeState may be the caller of that ChangeState; it is destroyed only when
    // the worker task that ran it has returned.
    kit::MessageLoop::Current()->SetAfterTaskHook([this] {
        LauncherData::Instance().ReleaseRetiredStates();
        AfterTask();
    });
    DownloadManager::Instance().SetHooks(LauncherDownloadHooks());
    InstallRoadStates();
    LauncherData& data = LauncherData::Instance();
    data.ResetVersions();
    data.stateMachineStarted = false;
    ScheduleTick(kEngineTickPeriod);
}

void MiscThread::ScheduleTick(std::chrono::microseconds delay) {
    const uint64_t generation = ++tickGeneration_;
    tickDue_ = Clock::now() + delay;
    kit::ThreadManager::PostDelayedTask(kit::kThreadWorker, ToWeakCallback([this, generation] { RunTick(generation); }),
                                        delay);
}

void MiscThread::RunTick(uint64_t generation) {
    tickJustRan_ = true;
    // A tick scheduled before a later one was is passed over.
    if (generation != tickGeneration_) return;
    MiscTick();
    lastTickEnd_ = Clock::now();
    ScheduleTick(NextTickDelay());
}

// Any other task may have given the engine work: the tick comes within its period again, at once when the
// last one ended a period ago or more (at rest it follows the task in the same wake-up).
void MiscThread::AfterTask() {
    if (std::exchange(tickJustRan_, false)) return;
    const Clock::time_point now = Clock::now();
    const Clock::time_point soonest = std::max(now, lastTickEnd_ + kEngineTickPeriod);
    if (tickDue_ > soonest) {
        ScheduleTick(std::chrono::ceil<std::chrono::microseconds>(soonest - now));
    }
}

void MiscThread::Cleanup() {
    LauncherData::Instance().Shutdown();
    kit::ThreadManager::UnregisterThread();
}

void MiscTick() {
    LauncherData& data = LauncherData::Instance();
    if (!data.stateMachineStarted) {
        data.stateMachineStarted = true;
        data.ChangeState(Road::Launcher().MakePrepare());
    }
    if (data.currentState) data.currentState->OnUpdate();
    // Read again: the state's tick may have ended the job.
    if (data.preDownloadJob) data.preDownloadJob->OnUpdate();
    DownloadManager::Instance().Perform();
}

std::chrono::microseconds NextTickDelay() {
    LauncherData& data = LauncherData::Instance();
    DownloadManager& manager = DownloadManager::Instance();
    // While data moves the next tick follows at once (the transfers' step waits on their sockets); at rest the worker
    // waits for the next posted task or the state's due time instead of waking 500 times a second.
    if (manager.IsTransferring()) return std::chrono::microseconds::zero();
    if (manager.HasTransfers() || data.preDownloadJob || !data.currentState) return kEngineTickPeriod;
    const std::chrono::microseconds rest = std::chrono::milliseconds(data.currentState->IdleMilliseconds());
    return std::clamp(rest, kEngineTickPeriod, kLongestRest);
}
