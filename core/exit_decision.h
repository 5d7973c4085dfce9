#pragma once

#include <string>

// The exit's decision, read from LauncherData's pending work once the worker has ended: which second stage the exit
// starts, if any, and the restart the player confirmed.

// A launcher restart asked for while the launcher runs (after a launcher update): the exit then starts
// one second-stage run that also starts `program` again.
void RecordLauncherRestart(const std::string& program, bool takeNewExecutable);

// UI thread, after the worker has ended: starts the one second-stage run that the pending work or a recorded
// restart call for, uninstalling the fonts it replaces; a restart no stage took is left to RunOwedRestart.
void StartPendingSecondStage();

// After the launcher has let go of its locks: starts the program of a restart that no second stage took, so the
// restart the player confirmed is never lost.
void RunOwedRestart();
