#pragma once

#include <string>
#include <vector>

#include "core/state.h"

// Compares the local and the remote map into the map of files to fetch, forgets the game files an
// interrupted apply already put in place, drops a skin archive the launcher no longer lists, and goes on to
// the download or, with nothing to fetch, makes the remote map the local one and goes idle.
class CheckVersionState : public State {
public:
    explicit CheckVersionState(int mode);

    StateType GetType() const override { return StateTypeCheckVersion; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* next) override;

    std::string localKey;
    std::string remoteKey;
    std::string updateKey;
    std::string tmpMapPath;
    std::string mapPath;
    std::vector<std::string> localOnly;

private:
    void ForgetAppliedFiles();
    void DropUnlistedResources();
    bool PromoteTmpMap();
};
