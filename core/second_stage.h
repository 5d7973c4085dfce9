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

// Copies launcher.exe over launcher_temp.exe in the launcher folder (the current folder) and starts
// that copy in the "replace" mode; returns at once. program: empty, or the launcher to start again.
// takeNewExecutable: the copy puts update/launcher.exe in place of launcher.exe. False when no copy was
// started: every second stage deletes its own copy, so a failed copy leaves none, or an old one, to start.
[[nodiscard]] bool ReplaceLauncher(const std::string& program, bool takeNewExecutable);

// The "replace" mode with the whole argument vector (program, "replace", source, target, program to
// start). Runs only as launcher_temp.exe beside a launcher.exe and with exactly the arguments that
// ReplaceLauncher gives; anything else returns a non-zero exit code having done nothing. Otherwise it
// waits for the launcher that started it (its parent) to end, applies the pending files unless a
// launcher still holds the lock (then they all stay pending), starts the program either way and ends
// the process through DeleteSelf (it does not return).
int RunSecondStage(const std::vector<std::string>& args);

// The place of a name of cef_update.txt: its copy in update and its target beside the launcher.
std::optional<PendingFile> PendingCefFile(const std::string& name);

// Copies the files listed in update/cef_update.txt beside the launcher, each only when its bytes in update
// are those the local launcher map gives its name. The list keeps what StaysPending keeps; a list left empty
// is deleted.
void ApplyPendingCefFiles();

// The local launcher map's entries for the files of both pending lists whose bytes are neither waiting in update
// nor beside the launcher (a newer download of that name cut short overwrote them): they are dropped, so that the
// road fetches those bytes again instead of keeping a map that names bytes found nowhere.
void ForgetPendingFilesNotHeld(VersionMap& local);

// Whether a file in update holds the bytes the local launcher map gives its name (the map read at the first ask): the
// update road promotes that map only once the files it names are complete in update, so other bytes are a later
// download, perhaps cut short.
PendingFontCheck LauncherMapCheck();

// Whether the list file of that name in the update folder (kCefListName, kFontListName) still names a file
// that StaysPending keeps; the others are dropped from it. Pending files are never forgotten between runs,
// and a name that can never be applied starts no second stage.
bool PendingListHasEntries(const std::string& fileName);

// Whether update/launcher.exe is a new launcher not yet in place: it differs from launcher.exe and has the
// MD5 that the local launcher map gives launcher.exe (the map is promoted only after a verified update).
// A second stage that could not apply it leaves it to the next exit this way.
bool LauncherExeWaitsInUpdate();

// Deletes the running executable and ends the process with exit code 0.
[[noreturn]] void DeleteSelf();

// A launcher restart asked for while the launcher runs (after a launcher update): the exit then starts
// one second-stage run that also starts `program` again.
void RecordLauncherRestart(const std::string& program, bool takeNewExecutable);

// UI thread, at the end of the run after the worker has ended: starts exactly one second-stage run when one of
// LauncherData's pending-update flags is set or a restart was recorded, and once it runs uninstalls the fonts whose
// complete update waits in update when a font update is pending. When no stage could be started, a recorded
// restart is owed to the program itself (RunOwedRestart).
void StartPendingSecondStage();

// After the launcher has let go of its single-instance lock: starts the program of a restart that no second stage
// took, so the restart the player confirmed is never lost.
void RunOwedRestart();
