#pragma once

#include <functional>
#include <memory>

#include "core/state.h"

// Makers of the states that begin an update run and the pre-download job. Core only holds them: the update
// library that defines the states installs them, and the worker reads them.
using StateMaker = std::function<std::unique_ptr<State>(int mode)>;

struct RoadStates {
    StateMaker firstState;      // the first state of an update run
    StateMaker preDownloadJob;  // the pre-download job
};

RoadStates& InstalledRoadStates();
