#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/version_map.h"
#include "util/fonts.h"
#include "util/pending_list.h"

// The second-stage run: a copy of the launcher, "launcher_temp.exe", finishes a self-update after the
// launcher has gone (new executable, browser-runtime files, fonts), optionally starts the launcher
// again, and deletes itself.

inline constexpr const char* kLauncherExeName = "launcher.exe";
inline constexpr const char* kSecondStageExeName = "launcher_temp.exe";
// The browser-runtime files that wait in the update folder for the second stage.
inline constexpr const char* kCefListName = "cef_update.txt";

// Copies launcher.exe to launcher_temp.exe beside it and starts the copy in the "replace" mode, returning at once:
// it puts update/launcher.exe in place when takeNewExecutable, then starts program unless empty. False when no copy
// was started.
[[nodiscard]] bool ReplaceLauncher(const std::string& program, bool takeNewExecutable);

// The "replace" mode with the whole argument vector: waits for its launcher to end, puts the pending files in place
// unless a launcher still runs, starts the program and deletes itself (no return). Arguments other than
// ReplaceLauncher's return a non-zero exit code, nothing done.
int RunSecondStage(const std::vector<std::string>& args);

// The place of a name of cef_update.txt: its copy in update and its target beside the launcher.
std::optional<PendingFile> PendingCefFile(const std::string& name);

// Puts the pending browser-runtime files whose bytes in update match the local launcher map beside the launcher;
// the others stay listed.
void ApplyPendingCefFiles();

// Drops from the local launcher map the files of both pending lists whose bytes are neither in update nor beside
// the launcher.
void ForgetPendingFilesNotHeld(VersionMap& local);

// The font check against the local launcher map: a file is complete when it holds the bytes the map gives its name.
PendingFontCheck LauncherMapCheck();

// Whether the pending list of that name in update (kCefListName, kFontListName) still names a file to apply; the
// names that StaysPending does not keep are dropped from it.
bool PendingListHasEntries(const std::string& fileName);

// Whether update/launcher.exe is a verified new launcher not yet in place (one that a second stage could not apply
// waits there for the next exit).
bool LauncherExeWaitsInUpdate();

// Deletes the running executable and ends the process with exit code 0.
[[noreturn]] void DeleteSelf();

// A launcher restart asked for while the launcher runs (after a launcher update): the exit then starts
// one second-stage run that also starts `program` again.
void RecordLauncherRestart(const std::string& program, bool takeNewExecutable);

// UI thread, after the worker has ended: starts the one second-stage run that the pending updates or a recorded
// restart call for, uninstalling the fonts it replaces; a restart no stage took is left to RunOwedRestart.
void StartPendingSecondStage();

// After the launcher has let go of its single-instance lock: starts the program of a restart that no second stage
// took, so the restart the player confirmed is never lost.
void RunOwedRestart();
