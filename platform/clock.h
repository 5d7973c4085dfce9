#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds of a steady clock, taken modulo 2147483647; elapsed times are unsigned 32-bit
// differences of two readings.
uint32_t TickCount();

// A UTC wall-clock reading split into its fields.
struct SystemTime {
    int year = 1970;
    int month = 1;      // 1..12
    int dayOfWeek = 4;  // 0 Sunday .. 6 Saturday
    int day = 1;        // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};
SystemTime UtcNow();

// Test seams: replace the sources of both clocks; an empty function restores the real one.
// Safe to call while other threads read the clocks.
void SetTickCountSource(std::function<uint32_t()> source);
void SetUtcClockSource(std::function<SystemTime()> source);

}  // namespace platform
