#pragma once

#include <string>

// The "make_version" mode: hashes launcher.exe, resources.zip, the four font files and every file below cef in
// folder and writes launcher_version_map.txt there ("list" layout; an empty version gives "1.0.0"). Missing
// files are left out. Returns the process exit code: 0 when the map was written, 1 when it could not be.
int MakeLauncherVersionMap(const std::string& version, const std::string& folder = ".");
