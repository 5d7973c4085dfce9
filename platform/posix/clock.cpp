/*
 * Serves the tick count and the UTC time from the system clocks, or from test functions set by the
 * setters. One mutex guards both replacement functions, and each clock's atomic flag lets the
 * normal path skip the mutex.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

struct ClockSources {
    std::mutex mutex;
    std::function<uint32_t()> tick;
    std::function<SystemTime()> utc;
    // Stored under the mutex; a reader that sees true still locks and rechecks the function, since
    // a concurrent reset may have emptied it.
    std::atomic<bool> tickReplaced{false};
    std::atomic<bool> utcReplaced{false};
};

ClockSources& Sources() {
    static ClockSources sources;
    return sources;
}

SystemTime RealUtcNow() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Seconds and milliseconds come from one reading, so the two fields agree.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    SystemTime time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.dayOfWeek = parts.tm_wday;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.milliseconds = static_cast<int>(ms % 1000);
    return time;
}

}  // namespace

uint32_t TickCount() {
    ClockSources& sources = Sources();
    if (sources.tickReplaced.load(std::memory_order_acquire)) {
        // The source runs with the mutex held, which both clocks share, so a source must not call
        // a setter or read the other replaced clock.
        std::lock_guard<std::mutex> lock(sources.mutex);
        if (sources.tick) return sources.tick();
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) % 2147483647ULL);
}

SystemTime UtcNow() {
    ClockSources& sources = Sources();
    if (sources.utcReplaced.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(sources.mutex);
        if (sources.utc) return sources.utc();
    }
    return RealUtcNow();
}

void SetTickCountSource(std::function<uint32_t()> source) {
    ClockSources& sources = Sources();
    std::lock_guard<std::mutex> lock(sources.mutex);
    sources.tickReplaced.store(static_cast<bool>(source), std::memory_order_release);
    sources.tick = std::move(source);
}

void SetUtcClockSource(std::function<SystemTime()> source) {
    ClockSources& sources = Sources();
    std::lock_guard<std::mutex> lock(sources.mutex);
    sources.utcReplaced.store(static_cast<bool>(source), std::memory_order_release);
    sources.utc = std::move(source);
}

}  // namespace platform
