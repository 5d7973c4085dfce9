#pragma once

#include <string>

// A kill between an atomic write's temporary and its rename leaves the temporary. These remove those of ended
// launchers and second stages.

// In the launcher's own folders and those of the browser runtime below it, and, among the fonts folder's files of
// others, the temporaries of the launcher's fonts; also the exit's copy of the launcher that a killed second
// stage left (each as large as the launcher).
void RemoveStaleWriteTemporaries();

// In the game folder, whose files are the player's and the game's: the temporaries of the maps and of the copy
// of the unity resources under their second name that the launcher writes there.
void RemoveStaleGameTemporaries(const std::string& gameFolder);
