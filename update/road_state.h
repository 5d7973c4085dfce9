#pragma once

#include "core/state.h"
#include "update/road.h"

// A state of one update road: it publishes the road's mode and asks the road for whatever differs.
class RoadState : public State {
protected:
    explicit RoadState(const Road& road) : State(road.mode), road_(road) {}
    // Makes what follows a failure of this road current; this state is gone once it returns.
    void HandOverFailure();

    const Road& road_;
};
