// The end of a failed game road: its texts, the box, Retry and Cancel, against nginx.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "core/dialog_requests.h"
#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/base/thread_manager.h"
#include "kit/model/language_table.h"
#include "tests/update/road_fixture.h"
#include "tests/update/test_threads.h"
#include "update/exception_state.h"
#include "update/road.h"
#include "util/json.h"

namespace {

using test::HandOverRecord;
using test::Recorder;

// One composed message: `name` titles the case, and `shown` is the text expected from the title,
// `error` and `detail`.
struct MessageCase {
    const char* name;
    const char* error;
    const char* detail;
    const char* shown;
};

// Names the case in the test listing instead of its bytes.
void PrintTo(const MessageCase& messageCase, std::ostream* out) { *out << messageCase.name; }

class ExceptionMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ExceptionMessageTest, PartsFollowEachOtherWithNothingBetween) {
    EXPECT_EQ(ComposeExceptionMessage("Update error", GetParam().error, GetParam().detail), GetParam().shown);
}

// The last argument names each instance after its case rather than its index.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExceptionMessageTest,
    ::testing::Values(MessageCase{"RequestFailed", "Request Failed:Couldn't connect to server", "version_map.txt",
                                  "Update error:Request Failed:Couldn't connect to server(version_map.txt)"},
                      MessageCase{"ApplyOfTwoFiles", "Apply Failed", " a.bin d/b.bin",
                                  "Update error:Apply Failed( a.bin d/b.bin)"},
                      MessageCase{"NoDetail", "Apply Failed", "", "Update error:Apply Failed"},
                      MessageCase{"EmptyError", "", "", "Update error:"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(ExceptionReport, AReplyBodyIsCutTo128BytesOfWholeCharacters) {
    // Bytes 128 and 129 hold one two-byte UTF-8 character, so a cut at 128 bytes would split it;
    // the report drops it whole and keeps the 127 x's.
    const std::string body = std::string(127, 'x') + "\xC3\xA9" + std::string(300, 'y');
    EXPECT_EQ(ComposeExceptionReport("E", "Load Failed:bad", body), "E:Load Failed:bad(" + std::string(127, 'x') + ")");
    EXPECT_EQ(ComposeExceptionReport("E", "Parse Failed:bad", body),
              "E:Parse Failed:bad(" + std::string(127, 'x') + ")");
    // The composer itself cuts nothing, and a detail that is no reply is not cut.
    EXPECT_EQ(ComposeExceptionMessage("E", "Load Failed:bad", body), "E:Load Failed:bad(" + body + ")");
    const std::string names(300, 'n');
    // An Apply Failed detail lists file names, not a reply body, so its 300 bytes pass whole.
    EXPECT_EQ(ComposeExceptionReport("E", "Apply Failed", names), "E:Apply Failed(" + names + ")");
}

// Holds each box until the test answers it.
class HoldingPresenter : public DialogPresenter {
public:
    // Never calls the callback; the road stays waiting until the test answers through Answer.
    void ShowMsgBox(MsgBoxRequest request, platform::WindowHandle) override {
        std::lock_guard<std::mutex> hold(lock_);
        boxes_.push_back(std::move(request));
        changed_.notify_all();
    }
    void ShowOptionsBox(OptionsBoxRequest, platform::WindowHandle) override {}
    // Waits up to the test limit for at least `count` boxes and copies the count-th; false on
    // timeout.
    bool WaitForBoxes(size_t count, MsgBoxRequest& last) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!changed_.wait_for(hold, test::WaitLimit(), [&] { return boxes_.size() >= count; })) return false;
        last = boxes_[count - 1];
        return true;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock_);
        return boxes_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<MsgBoxRequest> boxes_;
};

// A gate reply listing one download server in DlcAddr, with Others sent as a string.
std::string GateReply(const std::string& server) {
    Json::Value reply(Json::objectValue);
    reply["DlcAddr"].append(server);
    reply["Others"] = "{}";
    return JsonToCompactText(reply);
}

class ExceptionRoadTest : public test::RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        RoadHandOver handOver = test::RecordingHandOver();
        handOver.exception = nullptr;  // the launcher's own error state
        SetRoadHandOver(handOver);
        SetDialogPresenter(presenter);
        // The loaded text ends in a full stop, which the expected box texts keep before the colon:
        // "Update error.:".
        kit::LanguageTable::Current().Load("STRING_ERROR_UPDATE = Update error.\n");
        folder.Write("game/a.txt", "alpha");
        // An installed 1_0_5 game that the road can check against.
        folder.Write("game/version_map.txt", test::VersionMapText("1_0_5", {{"a.txt", "alpha"}}));
    }
    void TearDown() override {
        // The road and its threads stop before the presenter they post boxes to is removed.
        RoadTest::TearDown();
        SetDialogPresenter(nullptr);
        kit::LanguageTable::Current().Clear();
    }
    // Starts the threads and a game road that fails at the directory server (nothing served there).
    void StartFailingRoad() {
        DownloadConfig config;
        config.gateUrls = {CaseUrl("gate")};
        // The track URL points at nginx, so step events show up among the case's requests.
        config.trackUrl = CaseUrl("track") + "json_track?token=00112233445566778899aabb";
        config.caFile = nginx->CaFile();
        config.connectTimeoutSeconds = 5;
        config.requestStallSeconds = 20;
        ASSERT_NO_FATAL_FAILURE(StartThreads(config));
        // State changes run on the worker thread, where the road lives.
        worker->Run([] { LauncherData::Instance().ChangeState(Road::Game().MakePrepare()); });
    }
    void Answer(const MsgBoxRequest& box, int result) {
        // Calls the box's callback on the UI thread, as a presenter would when the player clicks.
        kit::ThreadManager::PostTask(kit::kThreadUi, [callback = box.callback, result] { callback(result); });
    }
    StateType CurrentType() {
        const State* state = CurrentState();
        return state == nullptr ? StateTypeNone : state->GetType();
    }
    // Read on the worker thread, where the current state is replaced; the pointer is used only to
    // compare identity.
    const State* CurrentState() {
        const State* state = nullptr;
        worker->Run([&] { state = LauncherData::Instance().currentState.get(); });
        return state;
    }

    std::shared_ptr<HoldingPresenter> presenter = std::make_shared<HoldingPresenter>();
};

TEST_F(ExceptionRoadTest, TheBoxShowsTheFailureAndCancelLeavesItCurrent) {
    StartFailingRoad();
    MsgBoxRequest box;
    ASSERT_TRUE(presenter->WaitForBoxes(1, box));
    EXPECT_EQ(box.titleKey, "STRING_ERROR_NOTICE");
    EXPECT_EQ(box.contentKey, "");
    EXPECT_EQ(box.noKey, "STRING_CANCEL");
    EXPECT_EQ(box.yesKey, "STRING_ERROR_RETRY");
    // Nothing is served at the gate, so the detail is the first request's path after "/gate/",
    // following the 404.
    const std::string gatePath = CaseRequests().at(0).substr(std::string("/gate/").size());
    EXPECT_EQ(box.contentText, "Update error.:Request Failed:404(" + gatePath + ")");
    EXPECT_EQ(CurrentType(), StateTypeException);
    // stateMode 1 marks the game road.
    EXPECT_EQ(LauncherData::Instance().GetRunStatus().stateMode, 1);

    Answer(box, 0);
    // The answer has run on the UI thread, and what it handed the worker has run there.
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    EXPECT_EQ(CurrentType(), StateTypeException);
    EXPECT_EQ(presenter->Count(), 1u);
    // The failure went out as a step event at once.
    bool posted = false;
    // Any request under /track/json_track counts as the failure's step event.
    for (const std::string& uri : CaseRequests()) posted = posted || uri.rfind("/track/json_track", 0) == 0;
    EXPECT_TRUE(posted);
}

// A start request that comes before the box is answered (the main window has not shown it yet) runs no road under
// it; once the box is cancelled a start runs the road again.
TEST_F(ExceptionRoadTest, AStartBeforeTheAnswerStartsNothingAndOneAfterCancelRunsTheRoad) {
    StartFailingRoad();
    MsgBoxRequest box;
    ASSERT_TRUE(presenter->WaitForBoxes(1, box));
    const State* failed = CurrentState();
    // Made while the box waits for an answer, it must leave the failed state in place.
    LauncherData::Instance().StartUpdate(true);
    EXPECT_EQ(CurrentState(), failed) << "a road ran before the box was answered";

    Answer(box, 0);
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    // After Cancel a start runs the road again; it fails at the gate once more, so a second box
    // proves it ran.
    LauncherData::Instance().StartUpdate(false);
    ASSERT_TRUE(presenter->WaitForBoxes(2, box)) << "a start after Cancel ran no road";
    EXPECT_FALSE(LauncherData::Instance().Snapshot().startGameWhenReady);
}

TEST_F(ExceptionRoadTest, TheBoxShowsAReplyBodyCutLikeTheReport) {
    // The reply has no DlcAddr, and the 200 z's push it beyond 128 bytes, all single-byte, so the
    // box shows exactly its first 128.
    const std::string reply = R"({"Others":"{}","Note":")" + std::string(200, 'z') + "\"}";
    Serve("gate/get/urls", reply);
    StartFailingRoad();
    MsgBoxRequest box;
    ASSERT_TRUE(presenter->WaitForBoxes(1, box));
    EXPECT_EQ(box.contentText, "Update error.:Invalid DlcAddr(" + reply.substr(0, 128) + ")");
    EXPECT_EQ(box.yesKey, "STRING_ERROR_RETRY");
}

TEST_F(ExceptionRoadTest, RetryRunsTheRoadAgainAndSucceedsOnceTheServerIsBack) {
    StartFailingRoad();
    MsgBoxRequest box;
    ASSERT_TRUE(presenter->WaitForBoxes(1, box));
    // 1_0_6 adds b.txt, so the retried road has a file to fetch before it hands over to apply.
    Serve("cdn/version_map.txt", test::VersionMapText("1_0_6", {{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
    Serve("cdn/b.txt", "bravo");
    Serve("gate/get/urls", GateReply(CaseUrl("cdn")));

    // 1 is Retry; the road runs from the start against what is now served.
    Answer(box, 1);
    HandOverRecord handOver;
    ASSERT_TRUE(Recorder().WaitForHandOver(handOver));
    EXPECT_EQ(handOver.type, StateTypeApplyUpdate);
    EXPECT_EQ(handOver.mode, 1);
    // The retried road succeeded, so no second box was shown.
    EXPECT_EQ(presenter->Count(), 1u);
    EXPECT_TRUE(LauncherData::Instance().Snapshot().startGameWhenReady);
}

}  // namespace
