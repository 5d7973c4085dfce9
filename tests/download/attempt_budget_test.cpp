#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "download/attempt_budget.h"

namespace test {
namespace {

constexpr int64_t kMebibyte = 1024 * 1024;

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

struct BudgetCase {
    const char* name;
    int32_t queuedRetry;
    std::vector<Event> events;
    int32_t retry;
    int32_t urlIndex;
    int32_t failedAttempts;
    int64_t carried;
    uint32_t pauseMs;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class AttemptBudgetTable : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(AttemptBudgetTable, EndsWithTheExpectedCounts) {
    const BudgetCase& c = GetParam();
    AttemptBudget budget(3, c.queuedRetry, 0);
    for (const Event& event : c.events) {
        switch (event.kind) {
            case Event::Part: budget.PartEnded(event.bytes); break;
            case Event::Failed: budget.ReplyFailed(event.bytes); break;
            case Event::Next: budget.NextServer(); break;
            case Event::Requeue: budget = budget.Requeued(); break;
            case Event::SkipTo: budget.SkipTo(static_cast<int32_t>(event.bytes)); break;
            case Event::Busy: budget.Busy(event.bytes); break;
        }
    }
    EXPECT_EQ(budget.Retry(), c.retry);
    EXPECT_EQ(budget.UrlIndex(), c.urlIndex);
    EXPECT_EQ(budget.FailedAttempts(), c.failedAttempts);
    EXPECT_EQ(budget.CarriedBytes(), c.carried);
    EXPECT_EQ(budget.PauseMs(), c.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(
    Events, AttemptBudgetTable,
    ::testing::Values(
        BudgetCase{"NothingHappened", 0, {}, 0, 0, 0, 0, 0},
        BudgetCase{"FailedRepliesPauseLongerEachTime", 0, {Failed(), Failed()}, 2, 0, 2, 0, 1000},
        BudgetCase{"ThreeFailedRepliesUseTheServerUp", 0, {Failed(), Failed(), Failed()}, 0, 1, 3, 0, 2000},
        BudgetCase{"PausesGrowAcrossServersUpToFourSeconds",
                   0,
                   {Failed(), Failed(), Failed(), Failed(), Failed()},
                   2,
                   1,
                   5,
                   0,
                   4000},
        BudgetCase{"APartCountsNoAttemptAndGoesOnAtOnce", 0, {Part(100)}, 0, 0, 0, 100, 0},
        BudgetCase{"AnEmptyPartIsAFailedAttempt", 0, {Part(0)}, 1, 0, 1, 0, 500},
        BudgetCase{"ShortPartsBackToBackWait", 0, {Part(1), Part(1)}, 0, 0, 0, 2, 500},
        BudgetCase{"AWorthyPartGoesOnAtOnce", 0, {Part(1), Part(1), Part(65536)}, 0, 0, 0, 65538, 0},
        BudgetCase{"AShortPartAfterAWorthyOneGoesOnAtOnce", 0, {Part(65536), Part(1)}, 0, 0, 0, 65537, 0},
        BudgetCase{"PartsCarryingAMebibyteGiveTheAttemptsBack",
                   0,
                   {Failed(), Failed(), Part(600000), Part(600000)},
                   0,
                   0,
                   0,
                   0,
                   0},
        BudgetCase{"AFailedReplyEndsTheCarry", 0, {Part(600000), Failed(400000), Part(600000)}, 1, 0, 1, 600000, 0},
        BudgetCase{"RepliesCutAfter400000BytesUseTheServerUp",
                   0,
                   {Failed(400000), Failed(400000), Failed(400000)},
                   0,
                   1,
                   3,
                   0,
                   2000},
        BudgetCase{"AFailedReplyThatBroughtAMebibyteGivesTheAttemptsBack",
                   0,
                   {Failed(), Failed(), Failed(1200000)},
                   0,
                   0,
                   0,
                   0,
                   0},
        BudgetCase{"AttemptsGivenBackReturnToTheQueuedCount", 1, {Failed(), Part(kMebibyte)}, 1, 0, 0, 0, 0},
        BudgetCase{
            "OnTheNextServerNoneOfTheQueuedCountIsKept", 2, {Failed(), Failed(), Part(kMebibyte)}, 0, 1, 0, 0, 0},
        BudgetCase{"MovingToTheNextServerEndsTheCarry", 0, {Part(100), kNext}, 0, 1, 0, 0, 0},
        BudgetCase{
            "ARequeuedFileGivesBackToItsNewCount", 0, {Failed(), kRequeue, Failed(), Part(kMebibyte)}, 1, 0, 0, 0, 0},
        BudgetCase{"ARequeuedFileWaitsAsAfterItsFailedAttempts", 0, {Failed(), Failed(), kRequeue}, 2, 0, 2, 0, 1000},
        BudgetCase{"SkippingToALaterServerStartsItFresh", 0, {Failed(), Part(100), SkipTo(3)}, 0, 3, 1, 0, 0},
        BudgetCase{"SkippingToTheCurrentServerChangesNothing", 0, {Failed(), SkipTo(0)}, 1, 0, 1, 0, 500},
        BudgetCase{"ABusyReplyCountsNoAttemptAndWaitsItsRetryAfter", 0, {Failed(), Busy(7000)}, 1, 0, 1, 0, 7000},
        BudgetCase{"ABusyReplyWithoutRetryAfterWaitsASecond", 0, {Busy(-1)}, 0, 0, 0, 0, 1000},
        BudgetCase{"ARetryAfterIsHeldToItsBound", 0, {Busy(3600000)}, 0, 0, 0, 0, 30000},
        BudgetCase{"AFailureAfterABusyReplyPausesAsBefore", 0, {Busy(-1), Failed()}, 1, 0, 1, 0, 500}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
