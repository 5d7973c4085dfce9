#pragma once

#include <string>

#include "update/road_state.h"

// Fetches the road's remote version map from the file servers, keeps it as the tmp map and learns the remote
// version.
class RequestRemoteState : public RoadState {
public:
    explicit RequestRemoteState(const Road& road);

    StateType GetType() const override { return StateTypeRequestRemote; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* /*next*/) override {}
    void OnRequestDone(int code, const std::string& url, const char* data, int size, const std::string& error) override;

    std::string remoteKey;
    std::string tmpMapPath;

private:
    void TakeDownloadingVersion();
};
