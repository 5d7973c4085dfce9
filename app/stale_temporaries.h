#pragma once

#include <string>

// A kill between an atomic write's temporary and its rename leaves the temporary. These remove those of ended
// launchers and second stages.

// In the launcher's own folders, those of the browser runtime below it and, for the launcher's fonts, the fonts
// folder; also the exit's copy of the launcher that a killed second stage left.
void RemoveStaleWriteTemporaries();

// In the game folder, whose files are the player's and the game's: the temporaries of the maps and of the copy
// of the unity resources under their second name that the launcher writes there.
void RemoveStaleGameTemporaries(const std::string& gameFolder);
