#pragma once

#include <cstdint>

#include "platform/window_directory.h"

// Window messages the engine posts to the main window (WM_USER + n).
inline constexpr uint32_t MSG_DOWNLOAD_SPEED = platform::kWmUser + 1104;     // remaining seconds, bytes per second
inline constexpr uint32_t MSG_DOWNLOAD_PROGRESS = platform::kWmUser + 1105;  // total bytes, bytes done
inline constexpr uint32_t MSG_DOWNLOAD_PAUSED = platform::kWmUser + 1106;    // -, 1 paused / 0 running
