/*
 * A function-local static: one table, built on the first call.
 */
#include "core/road_states.h"

RoadStates& InstalledRoadStates() {
    static RoadStates states;
    return states;
}
