#pragma once

// The launcher process: current folder, command-line modes, single instance, the UI thread's run.
// Returns the process exit code.
int LauncherMain(int argc, const char* const* argv);
