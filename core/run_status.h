#pragma once

#include "core/state.h"

// The pre-download job's phases, which the worker publishes for the UI thread.
enum PreDownloadPhase : int {
    PreDownloadNoJob = -1,  // the run status only: there is no job
    PreDownloadStopped = 0,
    PreDownloadGate = 1,         // ask the directory server
    PreDownloadRemoteMap = 2,    // fetch the remote pre-download map
    PreDownloadDownloading = 3,  // files queued, waiting for them
    PreDownloadFinishing = 4,    // finish on the next tick
    PreDownloadFailed = 5,       // stop on the next tick
};

// What the worker publishes about its objects for the UI thread.
struct RunStatus {
    int stateType = StateTypeNone;            // the current state's type
    int stateMode = 0;                        // the current state's mode
    int preDownloadPhase = PreDownloadNoJob;  // the pre-download job's phase
    bool downloadPaused = false;
};

// A state from preparing to applying is a run in progress, whatever its mode.
inline bool IsRunBusy(const RunStatus& status) {
    return status.stateType >= StateTypePrepare && status.stateType <= StateTypeApplyUpdate;
}

// A state of the launcher's own road (the launcher's files) is current.
inline bool IsLauncherRoad(const RunStatus& status) {
    return status.stateType != StateTypeNone && status.stateMode == kModeLauncher;
}

// The main window's idle test: no state, or a game-mode state that is not busy. A launcher-files
// state never counts as idle.
inline bool IsRunIdle(const RunStatus& status) {
    return status.stateType == StateTypeNone || (status.stateMode != kModeLauncher && !IsRunBusy(status));
}
