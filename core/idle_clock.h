#pragma once

#include <cstdint>

// The idle state's timers, in milliseconds of platform::TickCount, kept across the idle states of the
// process: the refresh counts from the first entry (refreshStarted), the re-check and the poll from each
// entry. None counts from the machine's start.
struct IdleClock {
    uint32_t lastRefreshTick = 0;
    uint32_t lastRecheckTick = 0;
    uint32_t lastPollTick = 0;
    bool refreshStarted = false;
};
