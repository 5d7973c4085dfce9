/*
 * Fills the launcher's road-state makers: the run's first state comes from the road of its mode,
 * and the pre-download job defaults to PreDownloadState.
 */
#include "update/road_state_makers.h"

#include <utility>

#include "core/road_states.h"
#include "update/predownload_state.h"
#include "update/road.h"

void InstallRoadStates() {
    RoadStates& states = InstalledRoadStates();
    states.firstState = [](int mode) { return Road::OfMode(mode).MakePrepare(); };
    // Only an empty maker is filled, so one a test set earlier survives.
    if (!states.preDownloadJob) SetPreDownloadJobFactory(nullptr);
}

void SetPreDownloadJobFactory(std::function<std::unique_ptr<State>(int mode)> factory) {
    InstalledRoadStates().preDownloadJob = factory ? std::move(factory) : [](int) -> std::unique_ptr<State> {
        return std::make_unique<PreDownloadState>();
    };
}
