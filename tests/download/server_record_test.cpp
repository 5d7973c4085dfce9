/*
 * Checks how ServerRecords picks a server for a download task and how many concurrent transfers it
 * allows one server. A table of cases feeds refused, silent and answered replies into the records.
 * It then asks Choose for a server, given the task's turn in the list, the current time and a
 * count of running transfers per server. A second test follows the room a server is granted as
 * busy and delivered replies arrive.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "download/server_record.h"

namespace test {
namespace {

// The first stretch of time during which a left server is skipped; a failed trial afterwards
// doubles it, as the later cases show.
constexpr uint32_t kLeave = ServerRecords::kFirstLeaveMs;

// One reply the records learned. at is the time of a failure; answered replies carry none.
struct Lesson {
    enum Kind { Failed, Silent, Answered };
    Kind kind;
    std::string server;
    uint32_t at = 0;
};

// Helpers for the case table. Refused replies count toward a run of failures, while a silent one
// leaves the server at once.
Lesson Failed(std::string server, uint32_t at = 0) { return {Lesson::Failed, std::move(server), at}; }
Lesson Silent(std::string server, uint32_t at = 0) { return {Lesson::Silent, std::move(server), at}; }
Lesson Answered(std::string server) { return {Lesson::Answered, std::move(server), 0}; }

struct ChoiceCase {
    const char* name;
    std::vector<Lesson> lessons;
    std::set<std::string> busy;  // servers with a transfer running at the choice
    uint32_t at;
    // Index of the task's own turn in {a, b, c}.
    size_t from;
    // The index Choose is expected to return.
    size_t chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ServerChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

// Which server a task whose turn is servers[from] goes to, after what the engine learned of them.
TEST_P(ServerChoiceTable, GoesToTheExpectedServer) {
    const ChoiceCase& c = GetParam();
    ServerRecords records(3);
    for (const Lesson& lesson : c.lessons) {
        switch (lesson.kind) {
            case Lesson::Failed: records.Failed(lesson.server, ServerFault::Refused, lesson.at); break;
            case Lesson::Silent: records.Failed(lesson.server, ServerFault::Silent, lesson.at); break;
            case Lesson::Answered: records.Answered(lesson.server); break;
        }
    }
    // Reports one running transfer for each busy server and none for the rest.
    const auto running = [&](const std::string& server) { return c.busy.count(server) > 0 ? 1 : 0; };
    EXPECT_EQ(records.Choose({"a", "b", "c"}, c.from, c.at, running), c.chosen);
}

// Three refused replies in a row, enough to leave a.
const std::vector<Lesson> kALeft = {Failed("a"), Failed("a"), Failed("a")};

// For the doubling cases: a goes silent at 0 and is left until kLeave. A failed trial at kLeave
// leaves it for 2 × kLeave, so it is still skipped at 3 × kLeave − 1 and chosen again at 3 ×
// kLeave. Skipping moves forward from the turn and never wraps; a returning server is tried only
// while none of its transfers run. In the last case the silent replies at 1 and 2 do not extend
// the time a is left, since a is back at kLeave + 2.
INSTANTIATE_TEST_SUITE_P(
    Lessons, ServerChoiceTable,
    ::testing::Values(
        ChoiceCase{"NothingLearnedKeepsThePublishersOrder", {}, {}, 0, 0, 0},
        ChoiceCase{"ASoundServerIsUsedWhileOthersRun", {}, {"a"}, 0, 0, 0},
        ChoiceCase{"TwoFailuresInARowDoNotLeaveIt", {Failed("a"), Failed("a")}, {}, 0, 0, 0},
        ChoiceCase{"ThreeFailuresInARowLeaveIt", kALeft, {}, 0, 0, 1},
        ChoiceCase{"FailuresOfOtherTasksCountTogether", {Failed("a", 0), Failed("a", 5), Failed("a", 9)}, {}, 9, 0, 1},
        ChoiceCase{"ADeliveredReplyBreaksTheRow", {Failed("a"), Failed("a"), Answered("a"), Failed("a")}, {}, 0, 0, 0},
        ChoiceCase{"ASilentServerIsLeftAtOnce", {Silent("a")}, {}, 0, 0, 1},
        ChoiceCase{"LeftServersAreSkippedToTheFirstSoundOne", {Silent("a"), Silent("b")}, {}, 0, 0, 2},
        ChoiceCase{"EveryServerLeftTriesTheTurnsOwn", {Silent("a"), Silent("b"), Silent("c")}, {}, 0, 0, 0},
        ChoiceCase{"ALaterTurnSkipsForwardOnly", {Silent("b")}, {}, 0, 1, 2},
        ChoiceCase{"ALaterTurnNeverGoesBack", {Silent("b"), Silent("c")}, {}, 0, 1, 1},
        ChoiceCase{"StillLeftJustBeforeItsWhileEnds", {Silent("a")}, {}, kLeave - 1, 0, 1},
        ChoiceCase{"TriedAgainOnceItsWhilePassed", {Silent("a")}, {}, kLeave, 0, 0},
        ChoiceCase{"TriedAgainByOneTransferAtATime", {Silent("a")}, {"a"}, kLeave, 0, 1},
        ChoiceCase{"AFailedTrialLeavesItForTwiceAsLong", {Silent("a"), Failed("a", kLeave)}, {}, 3 * kLeave - 1, 0, 1},
        ChoiceCase{"BackAfterTheLongerWhile", {Silent("a"), Failed("a", kLeave)}, {}, 3 * kLeave, 0, 0},
        ChoiceCase{"ADeliveringTrialMakesItSound", {Silent("a"), Answered("a")}, {"a"}, 0, 0, 0},
        ChoiceCase{"FailuresOfTransfersUnderWayWhenLeftAddNothing",
                   {Silent("a"), Silent("a", 1), Silent("a", 2)},
                   {},
                   kLeave + 2,
                   0,
                   0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Busy replies narrow a server to the transfers it served alongside; delivered replies widen it again.
TEST(ServerRoom, BusyRepliesNarrowItAndDeliveredOnesWidenIt) {
    // A server with no replies on record has room for 40 running transfers.
    ServerRecords records;
    EXPECT_TRUE(records.HasRoom("a", 40));
    // Each busy reply lowers the room to the count given, and a larger one later never raises it:
    // 4, then 6 keeps 4, then 1 gives 1.
    records.Busy("a", 4);
    EXPECT_EQ(records.Room("a"), 4);
    records.Busy("a", 6);
    EXPECT_EQ(records.Room("a"), 4);
    records.Busy("a", 1);
    // HasRoom takes the running count: with room 1 it is true when nothing runs and false once one
    // transfer runs.
    EXPECT_TRUE(records.HasRoom("a", 0));
    EXPECT_FALSE(records.HasRoom("a", 1));
    // Room grows by one only after kAnswersToGrow delivered replies. One reply short of that it
    // stays 1, and the last reply makes it 2.
    for (int i = 1; i < ServerRecords::kAnswersToGrow; ++i) records.Answered("a");
    EXPECT_EQ(records.Room("a"), 1);
    records.Answered("a");
    EXPECT_EQ(records.Room("a"), 2);
    // Narrowing is per server, so b keeps its room.
    EXPECT_TRUE(records.HasRoom("b", 4));
    // Busy is no failure: the server is not left.
    EXPECT_FALSE(records.IsLeft("a", 0));
}

}  // namespace
}  // namespace test
