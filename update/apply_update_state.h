#pragma once

#include <memory>

#include "update/road_state.h"

// Puts the downloads left in the update folder into place and makes the fetched remote map the local one, then
// goes idle (after a skin reload where the skin changed). Each road puts its files into place in its own way.
class ApplyUpdateState : public RoadState {
public:
    StateType GetType() const override { return StateTypeApplyUpdate; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* /*next*/) override {}
    void OnProgress(double /*bytesPerSecond*/) override {}

protected:
    using RoadState::RoadState;
    // Leaves result at 1, or at -1 with error and detail.
    virtual void ApplyFiles() = 0;
};

// The launcher's road copies its files beside the launcher, except what the running launcher cannot replace
// (launcher.exe, browser-runtime files, fonts): those stay in update for the second-stage run.
class ApplyLauncherFilesState final : public ApplyUpdateState {
public:
    ApplyLauncherFilesState();

private:
    void ApplyFiles() override;
};

// The game's road moves every file into the game folder and records each applied name in "apply_list.txt".
class ApplyGameFilesState final : public ApplyUpdateState {
public:
    ApplyGameFilesState();

private:
    void ApplyFiles() override;
};

// The state after a finished download: the hand-over's own where one is set, else the road's own.
std::unique_ptr<State> CreateApplyUpdateState(const Road& road);
