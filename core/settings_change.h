#pragma once

#include <string>

// What LauncherData::ApplySettings changed; the settings report is built from it.
struct SettingsChange {
    bool changed = false;
    bool gameLimitChanged = false;
    bool predlcLimitChanged = false;
    std::string autostartText;  // "1" on, "0" off; empty when autostart did not change
    std::string closeText;      // "1" hide to tray, "2" exit; empty when the close setting did not change
    int gameLimitKBps = 0;      // downloadSpeed when downloadLimit is on, else 0
    int predlcLimitKBps = 0;    // predlcSpeed when predlcLimit is on, else 0
};
