#pragma once

#include <string>

// The user's settings, kept in "EnvConfig.json" in the save folder. The settings window edits a copy
// made with the same defaults.
struct EnvConfig {
    int languageType = 0;             // index into LanguageCodes
    std::string gamePath;             // the game folder
    bool closeToHide = false;         // the close button hides to the tray
    bool downloadLimit = false;       // limit update downloads
    int downloadSpeed = 4096;         // KB/s
    bool predlcLimit = false;         // limit the pre-download
    int predlcSpeed = 4096;           // KB/s
    bool automaticStart = false;      // start with the session
    std::string languageCode = "en";  // code of languageType; not stored
};
