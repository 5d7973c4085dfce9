#pragma once

// One run of the real launcher through a road until it rests: its own road at start, on the pre-download road
// the pre-download taken as the player takes it and then the next release served, then the game road asked
// for from outside until a second game road starts (so the first has ended, well or not), then its exit and
// the second stage that the exit may start.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/sweep/sweep_roads.h"
#include "tests/ui/launcher_process.h"

namespace sweep {

struct RunOutcome {
    pid_t launcherPid = -1;
    std::optional<int> launcherExit;  // nullopt: it did not end
    std::vector<int> secondStageExits;
    bool boxShown = false;  // a box of the launcher's was open: an error, or the restart offer
    std::string hang;       // what did not end ("; " between several), empty when everything did
};

// The test process takes in the launcher's orphans (its second stage), so their ends can be waited for.
void AdoptOrphans();

// Runs the launcher in its folder, with the per-user places of the fonts, the registry and the autostart
// value beside it, until it rests. While `met` says no (a fault point not reached yet), up to two more game roads
// are asked for: a later road's calls come or not with the idle poll's timing.
RunOutcome RunToRest(uitest::LauncherProcess& launcher, uitest::DemoServers& servers, const Road& road,
                     const std::function<bool()>& met = nullptr);

}  // namespace sweep
