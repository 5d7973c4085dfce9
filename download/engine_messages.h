#pragma once

#include <cstdint>

// Window messages the engine posts to the main window (WM_USER + n).
inline constexpr uint32_t kEngineWmUser = 0x0400;
inline constexpr uint32_t MSG_DOWNLOAD_SPEED = kEngineWmUser + 1104;     // remaining seconds, bytes per second
inline constexpr uint32_t MSG_DOWNLOAD_PROGRESS = kEngineWmUser + 1105;  // total bytes, bytes done
inline constexpr uint32_t MSG_DOWNLOAD_PAUSED = kEngineWmUser + 1106;    // -, 1 paused / 0 running
