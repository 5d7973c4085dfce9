#pragma once

namespace test {

// Puts LauncherData back as a new process finds it, so that a case sees nothing an earlier case of the same
// program left: the idle state's timers, the states, the maps and lists, the settings and every shared field.
// Called by a fixture's SetUp while no thread of the launcher runs.
void FreshLauncherData();

}  // namespace test
