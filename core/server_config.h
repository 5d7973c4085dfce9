#pragma once

#include <string>
#include <vector>

// Optional service overrides read from "setting.json" in the save folder; never written by the launcher.
// Members keep the key names of the file. Filled once at start, then only copied.
struct ServerConfig {
    std::string GateKey;
    std::vector<std::string> GateURLs;
    bool QaGate = false;
    std::string ActivityURL;
    int RefreshInterval = 0;  // minutes; outside 1..99 the built-in period applies
    int UpdateInterval = 0;   // minutes; outside 1..99 the built-in periods apply
    std::string TrackURL;
};
