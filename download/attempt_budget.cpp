/*
 * Keeps a download task's count of failed attempts on its current server, the server index and the
 * pause before the next request, updated by one call per reply outcome. Short parts carry their
 * bytes toward a give-back, failures count up toward NextServer, and Requeued fixes the count that
 * later give-backs restore.
 */
#include "download/attempt_budget.h"

#include <algorithm>

AttemptBudget::AttemptBudget(int retryCount, int32_t retry, int32_t urlIndex)
    : retryCount(retryCount), retry(retry), urlIndex(urlIndex), queuedRetry(retry), queuedUrlIndex(urlIndex) {}

void AttemptBudget::PartEnded(int64_t bytes) {
    if (bytes <= 0) {
        // A part that wrote nothing is treated as a failed reply.
        ReplyFailed(0);
        return;
    }
    carriedBytes += bytes;
    pauseMs = 0;
    if (carriedBytes >= kProgressBytes) GiveBack();
    shortParts = bytes < kWorthyPartBytes ? shortParts + 1 : 0;
    // A second short part in a row waits RetryPauseMs(1), which is 500 ms; a part of 64 KiB or
    // more resets the run.
    if (shortParts > 1) pauseMs = RetryPauseMs(1);
}

void AttemptBudget::ReplyFailed(int64_t bytes) {
    shortParts = 0;
    if (bytes >= kProgressBytes) {
        GiveBack();
        return;
    }
    carriedBytes = 0;
    ++failedAttempts;
    pauseMs = RetryPauseMs(failedAttempts);
    // NextServer keeps failedAttempts, so the pause keeps growing across servers until a
    // give-back.
    if (++retry >= retryCount) NextServer();
}

void AttemptBudget::NextServer() {
    retry = 0;
    ++urlIndex;
    carriedBytes = 0;
    shortParts = 0;
}

void AttemptBudget::SkipTo(int32_t laterUrlIndex) {
    if (laterUrlIndex <= urlIndex) return;
    NextServer();
    urlIndex = laterUrlIndex;
}

void AttemptBudget::Busy(int64_t retryAfterMs) {
    shortParts = 0;
    pauseMs = retryAfterMs < 0 ? kBusyWaitMs : static_cast<uint32_t>(std::min<int64_t>(retryAfterMs, kLongestBusyWaitMs));
}

AttemptBudget AttemptBudget::Requeued() const {
    AttemptBudget budget = *this;
    budget.queuedRetry = retry;
    budget.queuedUrlIndex = urlIndex;
    budget.carriedBytes = 0;
    budget.shortParts = 0;
    return budget;
}

// On a server other than the one the file was queued for, no attempt of the queued count was spent there.
void AttemptBudget::GiveBack() {
    retry = urlIndex == queuedUrlIndex ? queuedRetry : 0;
    failedAttempts = 0;
    carriedBytes = 0;
    pauseMs = 0;
}
