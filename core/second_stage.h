#pragma once

#include <string>
#include <vector>

#include "core/pending_work.h"

// The second-stage run as a program: a copy of the launcher, "launcher_temp.exe", finishes a self-update after the
// launcher has gone (new executable, browser-runtime files, fonts), optionally starts the launcher again, and
// deletes itself.

inline constexpr const char* kSecondStageExeName = "launcher_temp.exe";

// Copies launcher.exe to launcher_temp.exe beside it and starts the copy in the "replace" mode, returning at once:
// it puts update/launcher.exe in place when takeNewExecutable, then starts program unless empty. False when no copy
// was started.
[[nodiscard]] bool ReplaceLauncher(const std::string& program, bool takeNewExecutable);

// The "replace" mode with the whole argument vector: waits for its launcher to end, puts the pending files in place
// while it holds the launcher folder (nothing, when a launcher still uses it), starts the program and deletes itself
// (no return). Arguments other than ReplaceLauncher's return a non-zero exit code, nothing done.
int RunSecondStage(const std::vector<std::string>& args);

// Deletes the running executable and ends the process with exit code 0.
[[noreturn]] void DeleteSelf();
