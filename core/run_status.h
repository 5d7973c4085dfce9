#pragma once

// What the worker publishes about its objects for the UI thread.
struct RunStatus {
    int stateType = -1;        // the current state's type, -1 when there is none
    int stateMode = 0;         // the current state's mode
    int preDownloadPhase = -1; // the pre-download job's phase, -1 when there is no job
    bool downloadPaused = false;
};

// A state of types 1 to 5 (preparing to applying) is a run in progress, whatever its mode.
inline bool IsRunBusy(const RunStatus& status) {
    return status.stateType >= 1 && status.stateType <= 5;
}

// The main window's idle test: no state, or a game-mode state that is not busy. A launcher-files
// state (mode 0) never counts as idle.
inline bool IsRunIdle(const RunStatus& status) {
    return status.stateType == -1 || (status.stateMode != 0 && !IsRunBusy(status));
}
