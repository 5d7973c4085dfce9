#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/version_map.h"
#include "util/fonts.h"
#include "util/pending_list.h"

// The work an exit leaves to the second stage, with its one owner: a verified new launcher.exe waiting in update and
// the two pending lists (util/pending_list.h) with the files they name. The apply, the start, the exit and the second
// stage read and change it only through here.

inline constexpr const char* kLauncherExeName = "launcher.exe";

// What waits for the exit.
struct PendingFlags {
    bool launcherExe = false;  // update/launcher.exe is the new launcher the local map names
    bool cefFiles = false;     // cef_update.txt names a runtime file waiting in update
    bool fonts = false;        // font_update.txt names a font waiting in update
    bool Any() const { return launcherExe || cefFiles || fonts; }
    bool operator==(const PendingFlags&) const = default;
};

// The flags, from any thread: the worker sets them while it runs, the UI thread takes the executable at a restart and
// reads them at the exit. Each call holds the lock only while it copies.
class PendingWork {
public:
    PendingFlags Flags() const;
    void Set(const PendingFlags& flags);
    // The lists that earlier runs left, read as they stand: rewriting them now would drop a name whose copy is lost
    // before the start's check of waiting files has the road fetch it again. The new executable is known once that
    // check has looked at it.
    void ReadAtStart();
    // The start's check has looked at update/launcher.exe: launcherExe is set when it waits.
    void LauncherExeJudged(bool waits);
    // Whether that check ran this run; an exit before it judges the executable itself.
    bool LauncherExeWasJudged() const;
    // launcherExe, cleared in the same hold.
    bool TakeLauncherExe();

private:
    mutable std::mutex lock_;
    PendingFlags flags_;
    bool launcherExeJudged_ = false;
};

// The one rule after a failed apply: the map stays, so what waited before it waits still, except a new executable
// that this update downloaded again (its bytes are no longer those the kept map names).
PendingFlags AfterFailedApply(const PendingFlags& before, bool launcherExeDownloaded);

// The path of a pending list (kCefListName, kFontListName) in update.
std::string PendingListPath(const std::string& listName);
// The place of a name of cef_update.txt: its copy in update and its target beside the launcher.
std::optional<PendingFile> PendingCefFile(const std::string& name);
// The places of the names of that list.
PendingFileOf PendingFileOfList(const std::string& listName);

// The names of that list that still wait, the list passed by the exit's rule: a name that can never be applied goes,
// unless owed says the road is to fetch it again.
std::vector<std::string> PassWaitingList(const std::string& listName, const PendingOwed& owed = {});
// The one writer of that list for the apply (see WritePendingList).
[[nodiscard]] bool WriteWaitingList(const std::string& listName, const std::vector<std::string>& names);

// The check against the local launcher map: a file is complete when it holds the bytes the map gives its name.
PendingFontCheck LauncherMapCheck();
// A listed name whose copy is gone is owed when the local launcher map names it and the file beside the launcher
// does not hold those bytes.
PendingOwed LauncherMapOwed();

// A file whose bytes the start's check of waiting files looks for: held when one of its places holds entry's bytes.
struct PendingFileToFind {
    std::string name;
    FileEntry entry;
    std::vector<std::string> places;
};
// Every name of both lists that the local map names, with its copy in update and its file beside the launcher.
std::vector<PendingFileToFind> ListedFilesToFind(const VersionMap& local);
// The new executable's two files: its copy in update and launcher.exe beside the launcher, each against the map's
// entry. Empty when the map names no launcher.exe or update holds none.
std::vector<PendingFileToFind> LauncherExeToFind(const VersionMap& local);
// The new executable waits when its copy in update holds the map's bytes and the launcher in place does not; held
// gives the verdicts of LauncherExeToFind's files, in order.
bool LauncherExeWaits(const std::vector<bool>& held);
// The same judged at once, reading the local launcher map and both files whole: for an exit that came before the
// start's check.
bool LauncherExeWaitsInUpdate();

// The second stage's work once no launcher uses the folder: the new executable from source over target unless both
// are empty (a failed copy leaves it waiting for the next exit), then the runtime files and the fonts whose bytes in
// update the local launcher map names; the others stay listed.
void ApplyPendingWork(const std::string& source, const std::string& target);
