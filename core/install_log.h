#pragma once

#include <cstdint>
#include <string>

// Install statistics kept in "Log.json" in the save folder.
struct InstallLog {
    bool firstInstall = true;
    int64_t downloadSize = 0;
    int64_t downloadSpeed = 0;
    int64_t downloadTime = 0;
    std::string downloadVersion;
};
