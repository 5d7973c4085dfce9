#pragma once

// The "action_id" values of the launcher detail telemetry event. The engine raises the pause and resume
// ones itself, so they are defined at its level; the windows and the update states raise the others.
inline constexpr const char* kDetailMainWindowBuilt = "13";
inline constexpr const char* kDetailInstallStarted = "14";  // a game folder chosen, or "get game" clicked
inline constexpr const char* kDetailDownloadPaused = "15";
inline constexpr const char* kDetailDownloadResumed = "16";  // also "continue download" clicked
inline constexpr const char* kDetailFirstInstallDownloaded = "17";
inline constexpr const char* kDetailPlayClicked = "18";
inline constexpr const char* kDetailGameUpdateStarted = "20";
inline constexpr const char* kDetailLauncherUpdateStarted = "21";
inline constexpr const char* kDetailUpdateDownloaded = "22";  // every run's downloads but a first install's
