/*
 * Drives completions through the state callbacks and the reply helper. StateFileDoneCallback and
 * StateRequestDoneCallback reach LauncherData's current state only when their tag equals that
 * state's type, and are dropped when there is no current state. ReplyText keeps bytes only for
 * non-null data of positive size, and a PreDownloadState in its gate phase takes a negative-size
 * reply as empty and fails with no detail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/launcher_data.h"
#include "core/run_status.h"
#include "update/predownload_state.h"
#include "update/reply_text.h"
#include "update/state_download_callbacks.h"

namespace {

// Counts the completions that reach it.
class CountingState : public State {
public:
    CountingState(StateType type, int* files, int* requests)
        : State(1), type_(type), files_(files), requests_(requests) {}
    StateType GetType() const override { return type_; }
    void OnEnter(State*) override {}
    void OnUpdate() override {}
    void OnExit(State*) override {}
    void OnFileDone(int, const std::string&, const std::string&) override { ++*files_; }
    void OnRequestDone(int, const std::string&, const char*, int, const std::string&) override { ++*requests_; }

private:
    StateType type_;
    int* files_;
    int* requests_;
};

TEST(StateDispatch, CompletionsReachOnlyTheCurrentStateOfTheirTag) {
    struct Case {
        StateType current;
        int tag;
        int delivered;
    };
    // Each row gives the current state's type, the tag the completion carries, and how many
    // completions of each kind should arrive.
    const Case cases[] = {
        {StateTypeDownloadFiles, StateTypeDownloadFiles, 1},
        {StateTypeException, StateTypeDownloadFiles, 0},
        {StateTypePrepare, StateTypePrepare, 1},
        {StateTypePrepare, StateTypeRequestRemote, 0},
    };
    LauncherData& data = LauncherData::Instance();
    for (const Case& c : cases) {
        int files = 0;
        int requests = 0;
        data.ChangeState(std::make_unique<CountingState>(c.current, &files, &requests));
        StateFileDoneCallback(c.tag, 0, "a.bin", "");
        StateRequestDoneCallback(c.tag, 0, "version_map.txt", "{}", 2, "");
        EXPECT_EQ(files, c.delivered) << c.current << " " << c.tag;
        EXPECT_EQ(requests, c.delivered) << c.current << " " << c.tag;
        // The state points at this iteration's counters, so it is reset and the retired states are
        // released before those counters go out of scope.
        data.currentState.reset();
        data.ReleaseRetiredStates();
    }
    StateFileDoneCallback(StateTypeDownloadFiles, 0, "a.bin", "");  // no current state: dropped
}

TEST(StateReply, TextHoldsTheBytesOfAPositiveSizeOnly) {
    struct Case {
        const char* data;
        int size;
        std::string text;
    };
    // The last row is built with its length because its text holds a zero byte, where a plain C
    // string would be cut short.
    const Case cases[] = {
        {nullptr, 0, ""}, {nullptr, 3, ""}, {"{}", 0, ""}, {"{}", -1, ""}, {"{}", 2, "{}"}, {"a\0b", 3, {"a\0b", 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyText(c.data, c.size), c.text) << c.size;
}

// A reply whose size is negative holds no text: the job takes it as an empty gate reply.
TEST(StateReply, APreDownloadReplyOfNegativeSizeIsAnEmptyGateReply) {
    PreDownloadState job;
    job.phase = PreDownloadGate;
    job.OnRequestDone(0, "get/urls", "{}", -1, "");
    EXPECT_EQ(job.phase, PreDownloadFailed);
    EXPECT_EQ(job.detail, "");
}

}  // namespace
