#include "app/misc_thread.h"

#include <chrono>
#include <memory>

#include "core/launcher_data.h"
#include "core/telemetry_events.h"
#include "download/download_manager.h"
#include "kit/base/message_loop.h"
#include "kit/base/thread_manager.h"
#include "update/launcher_data_road.h"
#include "update/prepare_state.h"
#include "update/state.h"

namespace {

constexpr std::chrono::microseconds kEngineTickPeriod{2000};

// The engine's hooks into the launcher around it.
DownloadHooks LauncherDownloadHooks() {
    DownloadHooks hooks;
    hooks.sendToMainWindow = [](uint32_t message, int64_t wParam, int64_t lParam) {
        LauncherData::Instance().SendToMainWindow(message, static_cast<uint64_t>(wParam),
                                                  static_cast<uint64_t>(lParam));
    };
    hooks.publishRunStatus = [] { LauncherData::Instance().PublishRunStatus(); };
    hooks.readSpeedLimit = [](int mode) {
        LauncherData& data = LauncherData::Instance();
        std::lock_guard lock(data.dataLock);
        return mode == 0 ? SpeedLimitSetting{data.envConfig.downloadLimit, data.envConfig.downloadSpeed}
                         : SpeedLimitSetting{data.envConfig.predlcLimit, data.envConfig.predlcSpeed};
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
    kit::MessageLoop::Current()->SetAfterTaskHook([] { LauncherData::Instance().ReleaseRetiredStates(); });
    DownloadManager::Instance().SetHooks(LauncherDownloadHooks());
    InstallRoadStates();
    LauncherData& data = LauncherData::Instance();
    data.ResetVersions();
    data.stateMachineStarted = false;
    kit::ThreadManager::PostRepeatedTask(kit::kThreadWorker, ToWeakCallback([] { MiscTick(); }), kEngineTickPeriod,
                                         -1);
}

void MiscThread::Cleanup() {
    LauncherData::Instance().Shutdown();
    kit::ThreadManager::UnregisterThread();
}

void MiscTick() {
    LauncherData& data = LauncherData::Instance();
    if (!data.stateMachineStarted) {
        data.stateMachineStarted = true;
        data.ChangeState(std::make_unique<PrepareState>(kModeLauncher));
    }
    if (data.currentState) data.currentState->OnUpdate();
    // Read again: the state's tick may have ended the job.
    if (data.preDownloadJob) data.preDownloadJob->OnUpdate();
    DownloadManager::Instance().Perform();
}
