#pragma once

// The roads the fault sweep runs again and again, the folders each run starts from, and what must hold
// once the launcher has rested.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/launcher_process.h"

namespace sweep {

namespace fs = std::filesystem;

struct Road {
    std::string name;
    // What the launcher folder holds before the road (no map when the version is empty), and what is served.
    std::string launcherVersion;
    uitest::Release launcherInstalled;
    std::string launcherServedVersion;
    uitest::Release launcherServed;
    // The same for the game folder.
    std::string gameVersion;
    uitest::Release gameInstalled;
    std::string gameServedVersion;
    uitest::Release gameServed;
    // Files of the player's in the game folder that no map owns.
    uitest::Release playerFiles;
    // Whether the settings name the game folder already (else the road begins with a first run).
    bool settingsWritten = true;
    // Whether the road ends with the launcher's box that offers the restart (the player exits instead).
    bool offersRestart = false;
    // The next game release offered as a pre-download while the installed one is served (empty: none). The
    // road takes it on the player's confirmation; once it is complete, the next release is the served game
    // (gameServed), which the update takes from the pre-download.
    std::string preDownloadVersion;
    uitest::Release preDownloadServed;
    // Points that once found a fault of the launcher, as the report writes them: CI tries them on every run.
    std::vector<std::string> foundPoints;
};

// A first game install, a game update, the launcher's own update with a browser-runtime file, a font and a skin
// archive, the launcher's update of its own executable, and a pre-download of the next game release with the
// update that takes it over.
const std::vector<Road>& Roads();
const Road& RoadNamed(const std::string& name);

// What the servers serve when the road begins: for a pre-download, the installed game and the next release
// as the pre-download; else the served game.
void ServeStart(const Road& road, uitest::DemoServers& servers);

// Writes the road's starting state into the launcher's folder (the launcher itself is there already).
void Seed(const Road& road, const uitest::LauncherProcess& launcher);

// What is wrong with the folders once the launcher has rested on a sound disk after the road: each map
// entry not in place, a pending list or a temporary left, a player's file gone or changed. Empty when all
// holds.
std::vector<std::string> RestedFaults(const Road& road, const uitest::LauncherProcess& launcher);

// What a run that met a fault left that claims more than was done: a promoted map (the served one) naming
// bytes that are not where it says, and not waiting in a pending list either; a pre-download map that says it
// is complete while a file it names is neither in its folder nor taken over.
std::vector<std::string> ClaimedFaults(const Road& road, const uitest::LauncherProcess& launcher);

// The served files that stand in their place with the served bytes, as the file server's paths ("game/readme.txt",
// "launcher/release_notes.txt"): a heal has no reason to fetch them again.
std::set<std::string> ServedFilesInPlace(const Road& road, const uitest::LauncherProcess& launcher);

// The served files whose served bytes the game's or the launcher's map in force names, as the file server's paths.
std::set<std::string> FilesTheMapsName(const Road& road, const uitest::LauncherProcess& launcher);

// The releases ("game", "launcher") of which the file server's requests fetched every file again, although some
// of them were in place before (inPlace as ServedFilesInPlace gives it).
std::vector<std::string> ReleasesFetchedAgain(const Road& road, const std::set<std::string>& inPlace,
                                              const std::vector<std::string>& requests);

// The served files that wait in the update folder with a resume record, as the file server's paths, and the
// chunks each record leaves to fetch.
std::map<std::string, int> ChunksLeftToFetch(const Road& road, const uitest::LauncherProcess& launcher);

}  // namespace sweep
