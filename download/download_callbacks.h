#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Completion of one queued file: code 0 success, negative failure, message the failure text.
using FileDoneCallback = void (*)(int tag, int code, const std::string& url, const std::string& message);
// Completion of one in-memory request; data is followed by a zero byte that size does not count.
using RequestDoneCallback = void (*)(int tag, int code, const std::string& url, const char* data, int size,
                                     const std::string& error);
// A running transfer's average receive speed in bytes per second.
using SpeedCallback = void (*)(int tag, double bytesPerSecond);

// One speed-limit setting pair: the switch and the limit in KB/s.
struct SpeedLimitSetting {
    bool enabled = false;
    int64_t kilobytesPerSecond = 4096;
};

// What the engine needs from the launcher around it. The launcher sets these once at start; every hook
// may be left empty (tests, tools), and then that effect is skipped.
struct DownloadHooks {
    // Posts (message, wParam, lParam) to the main window.
    std::function<void(uint32_t message, int64_t wParam, int64_t lParam)> sendToMainWindow;
    // Publishes the engine's paused flag with the rest of the run status.
    std::function<void()> publishRunStatus;
    // Reads the speed-limit setting of a download mode (0 update downloads, 1 pre-download).
    std::function<SpeedLimitSetting(int mode)> readSpeedLimit;
    // Telemetry: the step event (speed text, size text, action word) and the detail event
    // (action id, speed text, size text, time text).
    std::function<void(const std::string& speed, const std::string& size, const std::string& action)> reportStep;
    std::function<void(const std::string& action, const std::string& speed, const std::string& size,
                       const std::string& time)>
        reportDetail;
};
