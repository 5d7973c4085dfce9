#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/version_map.h"
#include "update/road_state.h"
#include "update/sliced_file_md5.h"

// Compares the local and the remote map into the map of files to fetch, less the game files an interrupted apply
// already placed, and goes on to the download or, with nothing to fetch, makes the remote map the local one and
// goes idle. A skin archive the launcher no longer lists is dropped.
class CheckVersionState : public RoadState {
public:
    explicit CheckVersionState(const Road& road);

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
    // An applied file whose bytes are still to be compared with its entry in the map of files to fetch.
    struct AppliedCheck {
        std::string name;
        std::string path;
    };
    void ListAppliedFiles();
    // True once every listed file is judged; until then each call hashes one slice.
    bool ForgetAppliedFiles();
    void JudgeFrontAppliedFile(int64_t& budget);
    void DropUnlistedResources();
    bool PromoteTmpMap();

    bool appliedListed_ = false;
    std::deque<AppliedCheck> appliedChecks_;
    std::unique_ptr<SlicedFileMd5> hashing_;  // the front check's file
};
