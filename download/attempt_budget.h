#pragma once

#include <cstdint>

// The pause before the next attempt after the given number of failed attempts in a row: 0.5, 1, 2, then 4 s
// each time, so that a server that is briefly down is not used up within milliseconds.
constexpr uint32_t RetryPauseMs(int failedAttempts) {
    return failedAttempts <= 0 ? 0 : failedAttempts >= 4 ? 4000 : 500u << (failedAttempts - 1);
}

// A task's attempts on its list of servers. Each server is given a number of failed attempts. A reply that
// ends well short of its range (a server answering in parts) counts none, and the bytes of such parts, carried
// from one to the next, give the attempts back once they reach kProgressBytes. A failed reply ends the carry:
// only one that brought that much by itself gives the attempts back.
class AttemptBudget {
public:
    // Bytes that earn a server its attempts back: one that resets after sending this much is worth staying on.
    static constexpr int64_t kProgressBytes = 1024 * 1024;
    // A part bringing less is short: a second short part in a row waits the first retry pause before the next
    // request, so a server answering in slivers is not asked as fast as it replies.
    static constexpr int64_t kWorthyPartBytes = 64 * 1024;
    // The wait after a busy reply that names none, and the longest one a reply may ask for.
    static constexpr uint32_t kBusyWaitMs = 1000;
    static constexpr uint32_t kLongestBusyWaitMs = 30000;

    AttemptBudget() = default;
    AttemptBudget(int retryCount, int32_t retry, int32_t urlIndex);

    // A reply that ended without error short of its range, having written bytes.
    void PartEnded(int64_t bytes);
    // A reply that failed, was cut or refused, or a transfer that could not start, having written bytes.
    void ReplyFailed(int64_t bytes);
    // The current server is used up: the next one starts with no attempt used and nothing carried.
    void NextServer();
    // Later servers before this one are passed over as used up (what other tasks learned of them).
    void SkipTo(int32_t laterUrlIndex);
    // A "busy" reply (the server serves others right now): no attempt counted, the next one waits what the
    // server asked for (Retry-After in ms, negative when it named none), within kLongestBusyWaitMs.
    void Busy(int64_t retryAfterMs);
    // The same budget for the file queued again from nothing: attempts given back return to this count.
    AttemptBudget Requeued() const;

    int32_t Retry() const { return retry; }
    int32_t UrlIndex() const { return urlIndex; }
    int32_t FailedAttempts() const { return failedAttempts; }
    int64_t CarriedBytes() const { return carriedBytes; }
    // The wait before the next attempt, set by the last event.
    uint32_t PauseMs() const { return pauseMs; }

private:
    void GiveBack();

    int retryCount = 3;
    int32_t retry = 0;        // failed attempts on the current server
    int32_t urlIndex = 0;     // the current server
    int32_t queuedRetry = 0;  // the count the file was queued with, on the server it was queued for
    int32_t queuedUrlIndex = 0;
    int32_t failedAttempts = 0;  // failed attempts in a row, on any server; sets the pause
    int64_t carriedBytes = 0;
    int32_t shortParts = 0;  // short parts in a row
    uint32_t pauseMs = 0;
};
