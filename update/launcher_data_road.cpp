#include "update/launcher_data_road.h"

#include <utility>

#include "core/launcher_data.h"
#include "download/download_manager.h"
#include "kit/base/thread_manager.h"
#include "update/predownload_state.h"
#include "update/prepare_state.h"

namespace {

std::function<std::unique_ptr<State>(int)>& PreDownloadJobFactory() {
    static std::function<std::unique_ptr<State>(int)> factory;
    return factory;
}

// A road from PrepareState to ApplyUpdateState owns the transfers; a job started then would cancel them.
bool IsRoadBusy(const State* state) {
    if (state == nullptr) return false;
    const StateType type = state->GetType();
    return type >= StateTypePrepare && type <= StateTypeApplyUpdate;
}

}  // namespace

void SetPreDownloadJobFactory(std::function<std::unique_ptr<State>(int mode)> factory) {
    PreDownloadJobFactory() = std::move(factory);
}

void LauncherData::StartUpdate(bool startGame) {
    {
        std::lock_guard<std::mutex> hold(dataLock);
        startGameWhenReady = startGame;
    }
    // An idle poll's request would hold this task back for as long as its server keeps silent: it ends now,
    // and the poll runs again at its next interval.
    DownloadManager::Instance().EndRequestsOf(StateTypeEnterGame);
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] {
        DownloadManager::Instance().ClearEndedRequests();
        ChangeState(std::make_unique<PrepareState>(kModeGame));
    });
}

void LauncherData::RestartUpdate() {
    {
        std::lock_guard<std::mutex> hold(dataLock);
        startGameWhenReady = false;
    }
    kit::ThreadManager::PostTask(kit::kThreadWorker,
                                 [this] { ChangeState(std::make_unique<PrepareState>(kModeLauncher)); });
}

void LauncherData::StartPreDownload() {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] {
        if (preDownloadJob || IsRoadBusy(currentState.get())) return;
        preDownloadJob = PreDownloadJobFactory() ? PreDownloadJobFactory()(kModeGame)
                                                 : std::make_unique<PreDownloadState>();
        if (!preDownloadJob) return;
        PublishRunStatus();
        preDownloadJob->OnEnter(nullptr);
    });
}

void LauncherData::StopPreDownload() {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] {
        if (!preDownloadJob) return;
        preDownloadJob->OnExit(nullptr);
        preDownloadJob.reset();
        PublishRunStatus();
    });
}
