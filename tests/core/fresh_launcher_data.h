#pragma once

#include <gtest/gtest.h>

namespace test {

// Puts LauncherData back as a new process finds it, so that a case sees nothing an earlier case of the same
// program left: the idle state's timers, the states, the maps and lists, the settings, every shared field and
// the file servers the engine was given.
// Called by a fixture's SetUp while no thread of the launcher runs.
void FreshLauncherData();

// The base of every fixture whose cases use LauncherData: each case starts from it as a new process has it.
// A fixture's own SetUp calls this one first.
class FreshLauncherTest : public ::testing::Test {
protected:
    void SetUp() override { FreshLauncherData(); }
};

}  // namespace test
