#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

namespace test {

// The one limit of every wait in the tests. A wait ends on its event; the limit only catches a hang, so it
// is long enough for a machine busy with much else. LAUNCHER_TEST_TIMEOUT_SCALE multiplies it (a slower
// machine, a run under a debugger).
inline std::chrono::milliseconds WaitLimit() {
    static const std::chrono::milliseconds limit = [] {
        const char* text = std::getenv("LAUNCHER_TEST_TIMEOUT_SCALE");
        const double scale = text ? std::atof(text) : 1.0;
        return std::chrono::milliseconds(static_cast<int64_t>(120000 * (scale > 0 ? scale : 1.0)));
    }();
    return limit;
}

// Polls the condition every few milliseconds until it holds or the limit passes; true when it held.
inline bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + WaitLimit();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Makes a request again and again until its effect shows, within the limit: for a request that the other
// side drops without a trace while it is busy. Each attempt is given a moment to show its effect.
inline bool RepeatUntil(const std::function<void()>& request, const std::function<bool()>& effect) {
    const auto end = std::chrono::steady_clock::now() + WaitLimit();
    for (;;) {
        request();
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < next) {
            if (effect()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (std::chrono::steady_clock::now() > end) return false;
    }
}

}  // namespace test
