#pragma once

#include <memory>
#include <string>

#include "core/state.h"

// Puts the downloads left in the update folder into place and makes the fetched remote map the local one.
// The launcher's road copies its files beside the launcher, except what the running launcher cannot
// replace (launcher.exe, browser-runtime files, fonts): those stay in update for the second-stage run. The
// game's road moves every file into the game folder and records each applied name in "apply_list.txt".
class ApplyUpdateState : public State {
public:
    explicit ApplyUpdateState(int mode);

    StateType GetType() const override { return StateTypeApplyUpdate; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* /*next*/) override {}
    void OnProgress(double /*bytesPerSecond*/) override {}

    void ApplyLauncherFiles();
    void ApplyGameFiles();
};

// The state after a finished download: the hand-over's own where one is set, else an ApplyUpdateState.
std::unique_ptr<State> CreateApplyUpdateState(int mode);
