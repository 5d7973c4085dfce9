#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/window_directory.h"

namespace test {

// A window of the main window's class that keeps the id of every message it receives.
class RecordingLauncherWindow {
public:
    // Lists the window; called on the thread that is to receive its messages.
    platform::WindowHandle Register() {
        platform::WindowSpec spec;
        spec.className = "Launcher";
        spec.handler = [this](const platform::WindowMessage& message) -> uint64_t {
            std::lock_guard<std::mutex> hold(lock_);
            messages_.push_back(message.message);
            return 0;
        };
        return platform::RegisterWindow(spec);
    }
    int Count(uint64_t message) {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(std::count(messages_.begin(), messages_.end(), message));
    }

private:
    std::mutex lock_;
    std::vector<uint64_t> messages_;
};

}  // namespace test
