#pragma once

#include <string>

// The launcher's folder texts. Each is built on its first request (safe when both threads ask at once) and
// kept unchanged for the process; relative texts are relative to the current folder, which start-up sets to
// the launcher's folder.
const std::string& GetBaseDir();            // "."
const std::string& GetSaveDir();            // "./save"
const std::string& GetUpdateDir();          // "./update"
const std::string& GetExceptionDir();       // "./exception"
const std::string& GetPreDownloadDir();     // "./update/predownload"
const std::string& GetDefaultInstallDir();  // the running executable's folder followed by "Varneth Game"

// trailing true: ensures one trailing "/" (an empty path becomes "/"). trailing false: removes every trailing
// "/", except that the root "/" stays. "/" is the only separator here.
std::string NormalizePath(const std::string& path, bool trailing);

// Splits at the last "/" when it stands at position 1 or later: folder before it, name after it. False (both
// outputs untouched) for an empty path, a bare name or a name behind a single leading "/".
bool SplitPath(const std::string& path, std::string& folder, std::string& name);

// Joins a folder and a relative name with exactly one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name);
