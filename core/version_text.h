#pragma once

#include <string>

// Game versions are three decimal numbers joined by "_" (a_b_c). They rank by a, then c, then b.

// On success first = a, second = c, third = b. The outputs are set to 0 first.
bool ParseVersionTriple(const std::string& text, int& first, int& second, int& third);

// Is the candidate worth having against the installed (local) and offered (remote, may be empty) versions:
// 1 yes; 0 empty candidate; -1 empty local; -2/-3/-4 candidate/local/remote does not parse;
// -7 older than a differing remote; -5 newer than a differing remote; -6 not newer than local.
int CompareVersions(const std::string& candidate, const std::string& local, const std::string& remote);

// Digits "_" digits "_" digits, each number at most 10 digits and within the signed 32-bit range: a version
// text that may go into a file name, a folder name or a request.
bool IsVersionText(const std::string& text);

// Whether a map's version may be kept: none at all (empty), or a version text. A launcher map may also carry
// three numbers joined by "." (the "make_version" default 1.0.0): its version names no folder and no request.
bool IsAcceptedMapVersion(const std::string& version, bool launcherMap);

// The form shown to the player: 1020304_5_6 gives 1.2.3.4.6.5; a text that is not a version stays unchanged.
void ToDisplayVersion(const std::string& text, std::string& out);
