#include <gtest/gtest.h>

#include <memory>

#include "core/launcher_data.h"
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
        data.currentState.reset();
        data.ReleaseRetiredStates();
    }
    StateFileDoneCallback(StateTypeDownloadFiles, 0, "a.bin", "");  // no current state: dropped
}

}  // namespace
