/*
 * Unit tests for the launcher's language choice, its run-status checks and the state machine in
 * LauncherData. Table-driven cases cover LanguageIndexFromLcid, ChooseLanguage and the language
 * override. RecordingState writes each enter, exit and destruction into a Journal that outlives
 * it, which lets ChangeStateTest check the order of OnExit, publishing of the run status, OnEnter
 * and deletion. A replaced state stays alive as retired until ReleaseRetiredStates, and Shutdown
 * destroys the states without calling OnExit. The last case checks that completion callbacks reach
 * only a current state of the type their tag names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/language_codes.h"
#include "core/launch_options.h"
#include "core/launcher_data.h"
#include "core/run_status.h"
#include "platform/locale.h"
#include "update/state_download_callbacks.h"

namespace {

// Ids with higher bits set give the same index as their base id; for example, 0x10407 gives 15
// just as 0x0407 does.
TEST(LocaleTable, GivesTheLanguageIndexOfALocaleId) {
    struct Row {
        uint32_t lcid;
        int index;
    };
    const Row rows[] = {
        {0x0407, 15},
        {0x0807, 15},
        {0x10407, 15},
        {0x0411, 2},
        {0x0412, 3},
        {0x0804, 1},
        {0x20804, 1},
        {0x0404, 4},
        {0x30404, 4},
        {0x042A, 5},
        {0x040C, 6},
        {0x0421, 7},
        {0x0810, 8},
        {0x040A, 9},
        {0x500A, 9},
        {0x041F, 10},
        {0x041E, 11},
        {0x0816, 12},
        {0x0801, 13},
        {0x3C01, 13},
        {0x0419, 14},
        {0x0415, 16},
        {0x043E, 17},
        {0x083E, 17},
        // Not listed: English.
        {0x0409, 0},
        {0x0C0C, 0},
        {0x0401, 0},
        {0x1C01, 0},
        {0x2001, 0},
        {0x2401, 0},
        {0x2801, 0},
        {0x540A, 0},
        {0x0000, 0},
        {0xFFFFFFFF, 0},
    };
    // The id is printed in hex so that a failing row can be found in the table.
    for (const Row& row : rows) {
        EXPECT_EQ(LanguageIndexFromLcid(row.lcid), row.index) << std::hex << row.lcid;
    }
}

TEST(LocaleTable, UserLocaleNamesReachTheirLanguage) {
    struct Row {
        const char* locale;
        int stored;         // what a first run saves
        const char* shown;  // the language the launcher then shows
    };
    const Row rows[] = {
        {"de_DE.UTF-8", 15, "de"}, {"ja_JP.UTF-8", 2, "en"}, {"fr_CA.UTF-8", 0, "en"},
        {"ar_SA.UTF-8", 0, "en"},  {"fr_FR.UTF-8", 6, "fr"},
    };
    for (const Row& row : rows) {
        // A first run stores the index derived from the locale name's id, and ChooseLanguage can
        // still show another language: ja_JP stores 2 but shows en.
        int stored = LanguageIndexFromLcid(platform::LcidFromLocaleName(row.locale));
        EXPECT_EQ(stored, row.stored) << row.locale;
        EXPECT_EQ(ChooseLanguage(stored, std::nullopt).languageCode, row.shown) << row.locale;
    }
}

TEST(LanguageChoice, FollowsTheOverrideAndIndexRules) {
    struct Row {
        int saved;
        std::optional<std::string> overrideCode;
        int type;
        const char* code;
    };
    // Each row lists the saved index, an optional override, and then the expected type and code. A
    // known override replaces the saved index even when that index is out of range, as the pt_BR
    // row shows.
    const Row rows[] = {
        {0, std::nullopt, 0, "en"},   {15, std::nullopt, 15, "de"},
        {17, std::nullopt, 17, "ms"}, {2, std::nullopt, 0, "en"},    // Japanese is never shown
        {5, "de", 15, "de"},                                         // a known override wins
        {5, "xx", 5, "vi"},                                          // an unknown one is ignored
        {5, "DE", 5, "vi"},                                          // compared case-sensitively
        {5, "ja", 0, "en"},           {18, std::nullopt, 18, "en"},  // out of range: English, index kept
        {-1, std::nullopt, -1, "en"}, {18, "pt_BR", 12, "pt_BR"},
    };
    for (const Row& row : rows) {
        LanguageChoice choice = ChooseLanguage(row.saved, row.overrideCode);
        EXPECT_EQ(choice.languageType, row.type) << row.saved << " " << row.overrideCode.value_or("-");
        EXPECT_EQ(choice.languageCode, row.code) << row.saved << " " << row.overrideCode.value_or("-");
    }
}

TEST(LanguageChoice, OverrideKeepsOnlyCodesThatFitItsBuffer) {
    // The override is cleared both first and last, so no other case sees a value set here.
    ClearLanguageOverride();
    SetLanguageOverride("");
    EXPECT_FALSE(GetLanguageOverride());
    // GetLanguageOverride reports nothing after an empty code or a 32-character one; 31 characters
    // are kept.
    SetLanguageOverride(std::string(32, 'x'));
    EXPECT_FALSE(GetLanguageOverride());
    SetLanguageOverride(std::string(31, 'x'));
    EXPECT_EQ(GetLanguageOverride(), std::string(31, 'x'));
    SetLanguageOverride("de");
    EXPECT_EQ(GetLanguageOverride(), "de");
    ClearLanguageOverride();
}

TEST(RunStatusTests, BusyAndIdleFollowTypeAndMode) {
    struct Row {
        StateType type;
        int mode;
        bool busy;
        bool idle;
    };
    // Prepare and ApplyUpdate are busy in either mode. None is idle, while EnterGame and Exception
    // are idle only in game mode. EnterGame in launcher mode and Base count as neither.
    const Row rows[] = {
        {StateTypeNone, kModeLauncher, false, true},       {StateTypePrepare, kModeLauncher, true, false},
        {StateTypePrepare, kModeGame, true, false},        {StateTypeApplyUpdate, kModeGame, true, false},
        {StateTypeEnterGame, kModeGame, false, true},      {StateTypeException, kModeGame, false, true},
        {StateTypeEnterGame, kModeLauncher, false, false}, {StateTypeBase, kModeLauncher, false, false},
    };
    for (const Row& row : rows) {
        RunStatus status;
        status.stateType = row.type;
        status.stateMode = row.mode;
        EXPECT_EQ(IsRunBusy(status), row.busy) << row.type << "/" << row.mode;
        EXPECT_EQ(IsRunIdle(status), row.idle) << row.type << "/" << row.mode;
    }
}

// What the test states saw, kept outside them so it outlives them.
struct Journal {
    std::vector<std::string> events;
};

class RecordingState : public State {
public:
    // data is optional. When it is given, OnEnter also records the run status seen at entry, which
    // shows the status was published before OnEnter ran.
    RecordingState(Journal& journal, std::string name, StateType type, int mode, LauncherData* data = nullptr)
        : State(mode), name_(std::move(name)), journal_(journal), type_(type), data_(data) {}
    ~RecordingState() override { journal_.events.push_back(name_ + ".destroyed"); }

    StateType GetType() const override { return type_; }
    void OnEnter(State* previous) override {
        journal_.events.push_back(name_ + ".enter(" + NameOf(previous) + ")");
        if (data_ != nullptr) {
            RunStatus status = data_->GetRunStatus();
            journal_.events.push_back("published " + std::to_string(status.stateType) + "/" +
                                      std::to_string(status.stateMode));
        }
        if (onEnter) onEnter();
    }
    void OnUpdate() override {}
    void OnExit(State* next) override { journal_.events.push_back(name_ + ".exit(" + NameOf(next) + ")"); }

    std::function<void()> onEnter;
    std::string name_;

private:
    // Both null and any state of another class are named "null".
    static std::string NameOf(State* state) {
        auto* recording = dynamic_cast<RecordingState*>(state);
        return recording == nullptr ? "null" : recording->name_;
    }

    Journal& journal_;
    StateType type_;
    LauncherData* data_;
};

class ChangeStateTest : public ::testing::Test {
protected:
    std::unique_ptr<RecordingState> Make(const std::string& name, StateType type, int mode) {
        return std::make_unique<RecordingState>(journal, name, type, mode, &data);
    }
    // Returns the events recorded so far and empties the journal, so each check sees only what
    // happened since the previous Take.
    std::vector<std::string> Take() { return std::exchange(journal.events, {}); }

    // journal is declared before data, so data and any states it still holds are destroyed first,
    // and their destroyed events land in a journal that is still alive.
    Journal journal;
    LauncherData data;
};

TEST_F(ChangeStateTest, FromNoStateEntersWithNullAfterPublishing) {
    data.ChangeState(Make("a", StateTypePrepare, 1));
    // The status read inside OnEnter already shows the new state.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.enter(null)", "published 1/1"}));
    EXPECT_EQ(data.GetRunStatus().stateType, StateTypePrepare);
    EXPECT_EQ(data.GetRunStatus().stateMode, 1);
}

TEST_F(ChangeStateTest, SameTypeAndModeClassIsDiscardedAtOnce) {
    struct Row {
        StateType type;
        int currentMode;
        int nextMode;
        bool installed;
    };
    // A new state of the same type replaces the current one only when exactly one of the two modes
    // is 0. With equal modes, or two different non-zero modes, the new state is destroyed without
    // entering and the old one stays.
    const Row rows[] = {
        {StateTypePrepare, 0, 1, true},  {StateTypePrepare, 1, 0, true},  {StateTypePrepare, 1, 1, false},
        {StateTypePrepare, 0, 0, false}, {StateTypePrepare, 1, 2, false},  // both non-zero
    };
    for (const Row& row : rows) {
        LauncherData fresh;
        Journal local;
        // Each row gets its own LauncherData and Journal, so the rows share nothing.
        fresh.ChangeState(std::make_unique<RecordingState>(local, "a", row.type, row.currentMode));
        local.events.clear();
        fresh.ChangeState(std::make_unique<RecordingState>(local, "b", row.type, row.nextMode));
        if (row.installed) {
            EXPECT_EQ(local.events, (std::vector<std::string>{"a.exit(b)", "b.enter(a)"}));
            EXPECT_EQ(fresh.GetRunStatus().stateMode, row.nextMode);
        } else {
            EXPECT_EQ(local.events, (std::vector<std::string>{"b.destroyed"})) << "discarded at once";
            EXPECT_EQ(fresh.GetRunStatus().stateMode, row.currentMode);
        }
        local.events.clear();
        fresh.Shutdown();
    }
}

TEST_F(ChangeStateTest, NullAfterNullChangesNothing) {
    // With no current state, installing null neither enters nor publishes, and the status stays
    // StateTypeNone.
    data.ChangeState(nullptr);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(data.GetRunStatus().stateType, StateTypeNone);
}

TEST_F(ChangeStateTest, ReplacedStateLivesUntilTheRetiredStatesAreReleased) {
    data.ChangeState(Make("a", StateTypePrepare, 0));
    data.ChangeState(Make("b", StateTypeCheckVersion, 0));
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"a.enter(null)", "published 1/0", "a.exit(b)", "b.enter(a)", "published 3/0"}));
    // Changing state only exits a; it is destroyed later, when ReleaseRetiredStates runs.
    data.ReleaseRetiredStates();
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.destroyed"}));
}

TEST_F(ChangeStateTest, AStateThatChangesStateInItsOwnOnEnterIsStillAliveAfterwards) {
    auto b = Make("b", StateTypeRequestRemote, 1);
    RecordingState* bRaw = b.get();
    bool bAliveAfterChange = false;
    // b changes state from inside its own OnEnter, so ChangeState runs again while b's OnEnter is
    // still on the stack.
    b->onEnter = [&] {
        data.ChangeState(Make("c", StateTypeCheckVersion, 1));
        // Still inside b's own OnEnter: b must not have been destroyed.
        bAliveAfterChange =
            std::find(journal.events.begin(), journal.events.end(), "b.destroyed") == journal.events.end();
        // This write to a member of b would touch freed memory if the nested change had destroyed
        // b.
        bRaw->error = "still usable";
    };
    data.ChangeState(Make("a", StateTypePrepare, 1));
    Take();
    data.ChangeState(std::move(b));
    EXPECT_TRUE(bAliveAfterChange);
    // The nested change runs in full inside b's OnEnter: c has entered and published before the
    // outer call returns.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.exit(b)", "b.enter(a)", "published 2/1", "b.exit(c)", "c.enter(b)",
                                                "published 3/1"}));
    EXPECT_EQ(data.GetRunStatus().stateType, StateTypeCheckVersion);
    data.ReleaseRetiredStates();
    std::vector<std::string> destroyed = Take();
    // The events are sorted because this case does not check the order in which retired states are
    // released.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a.destroyed", "b.destroyed"}));
}

TEST_F(ChangeStateTest, ShutdownDestroysEveryStateWithoutOnExit) {
    data.ChangeState(Make("a", StateTypePrepare, 0));
    data.ChangeState(Make("b", StateTypeEnterGame, 1));
    // preDownloadJob is a slot separate from currentState, and Shutdown empties it as well.
    data.preDownloadJob = Make("job", StateTypePreDownload, 1);
    Take();
    data.Shutdown();
    std::vector<std::string> events = Take();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"a.destroyed", "b.destroyed", "job.destroyed"}));
    EXPECT_EQ(data.currentState, nullptr);
    EXPECT_EQ(data.preDownloadJob, nullptr);
    EXPECT_EQ(data.GetRunStatus().stateType, StateTypeNone);
}

TEST_F(ChangeStateTest, UiReadsTheRunStatusWhileTheWorkerChangesState) {
    // The worker alternates between two types 2000 times, and the UI loop must only ever see None
    // or one of those two.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        Journal local;
        for (int i = 0; i < 2000; ++i) {
            StateType type = i % 2 == 0 ? StateTypePrepare : StateTypeEnterGame;
            data.ChangeState(std::make_unique<RecordingState>(local, "s", type, 1));
            data.ReleaseRetiredStates();
            local.events.clear();
        }
        data.Shutdown();
        done = true;
    });
    int seenBadType = 0;
    while (!done) {
        // status is a local copy, so the checks below read one fixed value while the worker keeps
        // changing state.
        RunStatus status = data.GetRunStatus();
        const int type = status.stateType;
        if (type != StateTypeNone && type != StateTypePrepare && type != StateTypeEnterGame) ++seenBadType;
    }
    worker.join();
    EXPECT_EQ(seenBadType, 0);
}

// Counts the completions that reach it.
class CompletionState : public State {
public:
    // files and requests refer to the row's counters, which outlive the state installed for that
    // row.
    CompletionState(StateType type, int& files, int& requests)
        : State(1), type_(type), files_(files), requests_(requests) {}
    StateType GetType() const override { return type_; }
    void OnEnter(State*) override {}
    void OnUpdate() override {}
    void OnExit(State*) override {}
    void OnFileDone(int, const std::string&, const std::string&) override { ++files_; }
    void OnRequestDone(int, const std::string&, const char*, int, const std::string&) override { ++requests_; }

private:
    StateType type_;
    int& files_;
    int& requests_;
};

TEST(StateDispatch, CompletionsReachOnlyACurrentStateOfTheTaggedType) {
    struct Row {
        StateType current;
        int tag;
        bool delivered;
    };
    // Each row gives the current state's type, the tag passed to both callbacks, and whether the
    // state counts the completions.
    const Row rows[] = {
        {StateTypeDownloadFiles, StateTypeDownloadFiles, true},
        {StateTypeException, StateTypeDownloadFiles, false},  // a file completion while the error state is current
        {StateTypePrepare, StateTypePrepare, true},
        {StateTypePrepare, StateTypeRequestRemote, false},
    };
    // The shared instance is used because the free callbacks below must find its current state.
    // Each row ends with Shutdown, so the next row starts with no state.
    LauncherData& data = LauncherData::Instance();
    for (const Row& row : rows) {
        int files = 0;
        int requests = 0;
        data.ChangeState(std::make_unique<CompletionState>(row.current, files, requests));
        // The tag names the type a completion is meant for; a current state of any other type
        // never sees it.
        StateFileDoneCallback(row.tag, 0, "url", "");
        StateRequestDoneCallback(row.tag, 0, "url", "", 0, "");
        EXPECT_EQ(files, row.delivered ? 1 : 0) << row.current << " tag " << row.tag;
        EXPECT_EQ(requests, row.delivered ? 1 : 0) << row.current << " tag " << row.tag;
        data.Shutdown();
    }
}

}  // namespace
