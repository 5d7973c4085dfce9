#include "core/launcher_data.h"


#include "core/road_states.h"
#include "download/download_manager.h"
#include "kit/base/thread_manager.h"

namespace {

// A road from PrepareState to ApplyUpdateState owns the transfers; a job started then would cancel them.
bool IsRoadBusy(const State* state) {
    if (state == nullptr) return false;
    const StateType type = state->GetType();
    return type >= StateTypePrepare && type <= StateTypeApplyUpdate;
}

}  // namespace

void LauncherData::StartUpdate(bool startGame) {
    SetStartGameWhenReady(startGame);
    // An idle poll's request would hold this task back for as long as its server keeps silent: it ends now,
    // and the poll runs again at its next interval.
    DownloadManager::Instance().EndRequestsOf(StateTypeEnterGame);
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] {
        DownloadManager::Instance().ClearEndedRequests();
        // The UI asks on what the worker last published: a second request may come before the first road shows,
        // or before the last road's error box does.
        if (IsRoadBusy(currentState.get()) || errorAwaitsAnswer) return;
        if (const StateMaker& first = InstalledRoadStates().firstState) ChangeState(first(kModeGame));
    });
}

void LauncherData::AnswerErrorBox(bool retry) {
    // Handed to the worker ahead of the retry's start, which it must let through.
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] { errorAwaitsAnswer = false; });
    if (retry) StartUpdate(true);
}

void LauncherData::RestartUpdate() {
    SetStartGameWhenReady(false);
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] {
        if (const StateMaker& first = InstalledRoadStates().firstState) ChangeState(first(kModeLauncher));
    });
}

void LauncherData::StartPreDownload() {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this] {
        if (preDownloadJob || IsRoadBusy(currentState.get())) return;
        const StateMaker& makeJob = InstalledRoadStates().preDownloadJob;
        if (!makeJob) return;
        preDownloadJob = makeJob(kModeGame);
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
