#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/state.h"
#include "update/road.h"

// Where the download road hands over to the states and launcher services that follow it. Each entry may
// be replaced as a whole (tests observe the hand-over with their own doubles); an empty entry keeps the
// launcher's own behaviour below.
struct RoadHandOver {
    // The state after a finished download (type 5) of the road; when empty, CreateApplyUpdateState
    // (apply_update_state.h) makes the launcher's own.
    std::function<std::unique_ptr<State>(const Road& road)> applyUpdate;
    // The idle state (type 6, always game mode).
    std::function<std::unique_ptr<State>()> enterGame;
    // The error state of the game road (type 7): error and detail as the failing state left them.
    std::function<std::unique_ptr<State>(const std::string& error, const std::string& detail)> exception;
    // The UI reopens the skin archive, clears the resources-changed mark and then posts `then` to the worker.
    std::function<void(std::function<void()> then)> reloadResources;
    // Tells the player that the pre-download was left unfinished; onClosed runs on the UI thread when the
    // notice is closed, whatever the button.
    std::function<void(std::function<void()> onClosed)> showPreDownloadUnfinished;
};

// Worker thread, before the road runs.
void SetRoadHandOver(RoadHandOver handOver);
// The entries set last, for the makers of the states that follow the road.
const RoadHandOver& CurrentHandOver();

std::unique_ptr<State> CreateEnterGameState();
std::unique_ptr<State> CreateExceptionState(const std::string& error, const std::string& detail);
void ReloadResourcesThen(std::function<void()> then);
void ShowPreDownloadUnfinishedNotice(std::function<void()> onClosed);

// Worker: makes a new idle state current (after the skin reload).
void EnterGameAfterReload();
// Worker: the same at the end of a road, after a skin reload first where the road changed the resources. True
// when it waits for that reload.
bool EnterGameOnceResourcesLoaded();

// Stands for a state whose own behaviour is not part of this road: it holds its type, its road's mode, error and
// detail and waits.
class HandOverState : public State {
public:
    HandOverState(StateType type, const Road& road, std::string error = {}, std::string detail = {});
    StateType GetType() const override { return type_; }
    void OnEnter(State*) override {}
    void OnUpdate() override {}
    void OnExit(State*) override {}

private:
    StateType type_;
};
