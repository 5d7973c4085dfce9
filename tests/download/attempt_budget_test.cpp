/*
 * Replays events on an AttemptBudget, one table row per scenario, and checks the retry count, url
 * index, failed attempts, carried bytes and pause it ends with. The rows pin down the rules:
 * failures back off and use up a server, parts carry bytes, a mebibyte of progress gives the
 * attempts back, and requeues, skips and busy replies reset some counts and keep others.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "download/attempt_budget.h"

namespace test {
namespace {

// 1048576 bytes; a row that carries exactly this much is enough to give the attempts back.
constexpr int64_t kMebibyte = 1024 * 1024;

// The bytes field is reused: it holds byte counts for Part and Failed, the url index for SkipTo
// and the retry-after milliseconds for Busy.
struct Event {
    enum Kind { Part, Failed, Next, Requeue, SkipTo, Busy };
    Kind kind;
    int64_t bytes = 0;
};

Event Part(int64_t bytes) { return {Event::Part, bytes}; }
Event Failed(int64_t bytes = 0) { return {Event::Failed, bytes}; }
Event SkipTo(int64_t urlIndex) { return {Event::SkipTo, urlIndex}; }
Event Busy(int64_t retryAfterMs) { return {Event::Busy, retryAfterMs}; }
const Event kNext{Event::Next};
const Event kRequeue{Event::Requeue};

// A budget made with queuedRetry, the events it sees, and the counts it ends with; a count left out is 0.
struct BudgetCase {
    const char* name;
    int32_t queuedRetry = 0;
    std::vector<Event> events{};
    int32_t retry = 0;
    int32_t urlIndex = 0;
    int32_t failedAttempts = 0;
    int64_t carried = 0;
    uint32_t pauseMs = 0;
};

// Lets gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class AttemptBudgetTable : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(AttemptBudgetTable, EndsWithTheExpectedCounts) {
    const BudgetCase& c = GetParam();
    // Each budget is built with 3, and in the rows a third failed attempt on one server moves to
    // the next url index with retry back at 0.
    AttemptBudget budget(3, c.queuedRetry, 0);
    for (const Event& event : c.events) {
        switch (event.kind) {
            // A part with bytes adds to the carry without counting an attempt, while an empty part
            // counts as a failed one. Two short parts in a row wait 500 ms, but a part of 65536
            // bytes or more, or a short one right after such a part, goes on at once.
            case Event::Part: budget.PartEnded(event.bytes); break;
            // A failed reply ends the carry even when it brought bytes, unless those bytes reach a
            // mebibyte, in which case the attempts are given back.
            case Event::Failed: budget.ReplyFailed(event.bytes); break;
            case Event::Next: budget.NextServer(); break;
            // Requeued returns a new budget rather than changing this one, so it is assigned back;
            // the new budget keeps retry, failed attempts and pause, and its retry becomes the
            // count later give-backs return to.
            case Event::Requeue: budget = budget.Requeued(); break;
            // SkipTo to a later index resets retry, carry and pause but keeps failed attempts, and
            // skipping to the current index changes nothing.
            case Event::SkipTo: budget.SkipTo(static_cast<int32_t>(event.bytes)); break;
            // A busy reply counts no attempt and waits its retry-after, with 1000 ms when the
            // value is negative and at most 30000 ms. It does not change the backoff: a failure
            // after it pauses 500 ms.
            case Event::Busy: budget.Busy(event.bytes); break;
        }
    }
    EXPECT_EQ(budget.Retry(), c.retry);
    EXPECT_EQ(budget.UrlIndex(), c.urlIndex);
    EXPECT_EQ(budget.FailedAttempts(), c.failedAttempts);
    EXPECT_EQ(budget.CarriedBytes(), c.carried);
    EXPECT_EQ(budget.PauseMs(), c.pauseMs);
}

// The pause doubles from 500 ms with each failed attempt, counted across servers, and stops at
// 4000 ms: five failures give 500, 1000, 2000, 4000 and then 4000 again. Giving attempts back
// returns retry to the queued count only on the first server; on a later one it goes to 0.
INSTANTIATE_TEST_SUITE_P(
    Events, AttemptBudgetTable,
    ::testing::Values(
        BudgetCase{.name = "NothingHappened"},
        BudgetCase{.name = "FailedRepliesPauseLongerEachTime",
                   .events = {Failed(), Failed()},
                   .retry = 2,
                   .failedAttempts = 2,
                   .pauseMs = 1000},
        BudgetCase{.name = "ThreeFailedRepliesUseTheServerUp",
                   .events = {Failed(), Failed(), Failed()},
                   .urlIndex = 1,
                   .failedAttempts = 3,
                   .pauseMs = 2000},
        BudgetCase{.name = "PausesGrowAcrossServersUpToFourSeconds",
                   .events = {Failed(), Failed(), Failed(), Failed(), Failed()},
                   .retry = 2,
                   .urlIndex = 1,
                   .failedAttempts = 5,
                   .pauseMs = 4000},
        BudgetCase{.name = "APartCountsNoAttemptAndGoesOnAtOnce", .events = {Part(100)}, .carried = 100},
        BudgetCase{.name = "AnEmptyPartIsAFailedAttempt",
                   .events = {Part(0)},
                   .retry = 1,
                   .failedAttempts = 1,
                   .pauseMs = 500},
        BudgetCase{.name = "ShortPartsBackToBackWait", .events = {Part(1), Part(1)}, .carried = 2, .pauseMs = 500},
        BudgetCase{.name = "AWorthyPartGoesOnAtOnce", .events = {Part(1), Part(1), Part(65536)}, .carried = 65538},
        BudgetCase{.name = "AShortPartAfterAWorthyOneGoesOnAtOnce", .events = {Part(65536), Part(1)}, .carried = 65537},
        BudgetCase{.name = "PartsCarryingAMebibyteGiveTheAttemptsBack",
                   .events = {Failed(), Failed(), Part(600000), Part(600000)}},
        BudgetCase{.name = "AFailedReplyEndsTheCarry",
                   .events = {Part(600000), Failed(400000), Part(600000)},
                   .retry = 1,
                   .failedAttempts = 1,
                   .carried = 600000},
        BudgetCase{.name = "RepliesCutAfter400000BytesUseTheServerUp",
                   .events = {Failed(400000), Failed(400000), Failed(400000)},
                   .urlIndex = 1,
                   .failedAttempts = 3,
                   .pauseMs = 2000},
        BudgetCase{.name = "AFailedReplyThatBroughtAMebibyteGivesTheAttemptsBack",
                   .events = {Failed(), Failed(), Failed(1200000)}},
        BudgetCase{.name = "AttemptsGivenBackReturnToTheQueuedCount",
                   .queuedRetry = 1,
                   .events = {Failed(), Part(kMebibyte)},
                   .retry = 1},
        BudgetCase{.name = "OnTheNextServerNoneOfTheQueuedCountIsKept",
                   .queuedRetry = 2,
                   .events = {Failed(), Failed(), Part(kMebibyte)},
                   .urlIndex = 1},
        BudgetCase{.name = "MovingToTheNextServerEndsTheCarry", .events = {Part(100), kNext}, .urlIndex = 1},
        BudgetCase{.name = "ARequeuedFileGivesBackToItsNewCount",
                   .events = {Failed(), kRequeue, Failed(), Part(kMebibyte)},
                   .retry = 1},
        BudgetCase{.name = "ARequeuedFileWaitsAsAfterItsFailedAttempts",
                   .events = {Failed(), Failed(), kRequeue},
                   .retry = 2,
                   .failedAttempts = 2,
                   .pauseMs = 1000},
        BudgetCase{.name = "SkippingToALaterServerStartsItFresh",
                   .events = {Failed(), Part(100), SkipTo(3)},
                   .urlIndex = 3,
                   .failedAttempts = 1},
        BudgetCase{.name = "SkippingToTheCurrentServerChangesNothing",
                   .events = {Failed(), SkipTo(0)},
                   .retry = 1,
                   .failedAttempts = 1,
                   .pauseMs = 500},
        BudgetCase{.name = "ABusyReplyCountsNoAttemptAndWaitsItsRetryAfter",
                   .events = {Failed(), Busy(7000)},
                   .retry = 1,
                   .failedAttempts = 1,
                   .pauseMs = 7000},
        BudgetCase{.name = "ABusyReplyWithoutRetryAfterWaitsASecond", .events = {Busy(-1)}, .pauseMs = 1000},
        BudgetCase{.name = "ARetryAfterIsHeldToItsBound", .events = {Busy(3600000)}, .pauseMs = 30000},
        BudgetCase{.name = "AFailureAfterABusyReplyPausesAsBefore",
                   .events = {Busy(-1), Failed()},
                   .retry = 1,
                   .failedAttempts = 1,
                   .pauseMs = 500}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
