#pragma once

#include <cstdint>
#include <string>

#include "core/env_config.h"
#include "core/run_status.h"
#include "platform/window_directory.h"

// The fields of LauncherData that both threads use. LauncherData keeps them behind dataLock; a copy of
// them all is its Snapshot.
struct SharedFields {
    EnvConfig envConfig;  // UI writes; the worker reads gamePath, the speed limits and languageCode
    platform::WindowHandle gameWindow = platform::kNoWindow;
    int resourcesChanged = 0;  // 1 a new resources.zip was applied, -1 it was removed
    bool startGameWhenReady = false;
    std::string launcherVersion = "1.0.0";
    std::string localGameVersion;
    std::string displayGameVersion;
    std::string remoteGameVersion;
    std::string preDownloadVersion;
    uint64_t preDownloadSize = 0;
    bool preDownloadEnabled = false;
    bool preDownloadPaused = false;
    std::string activityAddr;
    RunStatus runStatus;
};
