/*
 * Tests the idle state that follows a finished road: how it turns the server's refresh and update
 * settings into intervals, which of its timed tasks runs on each tick, and how it offers a pending
 * launcher update. The fixture registers a recording main window on the UI thread and moves a fake
 * tick count that tests set through `now`. It installs a presenter that answers every box at once
 * and points the download engine at port 9 on loopback, so every gate, track or telemetry request
 * fails. Tests read their results through Count and Boxes, which first run what is queued on the
 * UI thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dialog_requests.h"
#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "platform/clock.h"
#include "platform/window_directory.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/recording_launcher_window.h"
#include "tests/update/apply_test_util.h"
#include "tests/update/test_threads.h"
#include "update/enter_game_state.h"

namespace {

namespace fs = std::filesystem;
using applytest::Drain;
using applytest::IdThread;
using applytest::RunOn;

// Records the boxes asked for and answers each with a fixed result.
class RecordingPresenter : public DialogPresenter {
public:
    void ShowMsgBox(MsgBoxRequest request, platform::WindowHandle) override {
        boxes.push_back(request);
        PostDialogResult(std::move(request.callback), answer);
    }
    void ShowOptionsBox(OptionsBoxRequest, platform::WindowHandle) override {}
    std::vector<MsgBoxRequest> boxes;
    // Passed back through each box's callback: in the restart rows 1 takes the restart and 0
    // cancels it.
    int answer = 0;
};

// The UI thread with a main window that records what reaches it, a fake clock and an engine whose
// servers are a closed loopback port.
class IdleState : public test::FreshLauncherTest {
protected:
    void SetUp() override {
        FreshLauncherTest::SetUp();
        applytest::MachineFolder();
        // Every reader of the platform tick count now gets `now`, so assigning it moves time for
        // the state and for the download engine alike.
        platform::SetTickCountSource([this] { return now.load(); });
        // ASSERT stops SetUp here if the UI thread did not run the registration, since every later
        // count reads that window.
        ASSERT_TRUE(RunOn(kit::kThreadUi, [this] { Data().SetMainWindow(mainWindow.Register()); }));
        SetDialogPresenter(presenter);
        DownloadConfig config;
        // Nothing listens on port 9, so each request fails quickly, bounded by the two-second
        // connect timeout.
        config.gateUrls = {"http://127.0.0.1:9/"};
        config.trackUrl = "http://127.0.0.1:9/track";
        config.connectTimeoutSeconds = 2;
        DownloadManager::Instance().Init(config);
        Data().SetGameFolder(game.Path().string());
    }
    // Clears LauncherData's handle before unregistering the window, on the UI thread that
    // registered it, so nothing addresses a released handle.
    void TearDown() override {
        SetMainWindowCloser(nullptr);
        SetDialogPresenter(nullptr);
        RunOn(kit::kThreadUi, [] {
            platform::WindowHandle window = Data().mainWindow;
            Data().SetMainWindow(platform::kNoWindow);
            platform::UnregisterWindow(window);
        });
        DownloadManager::Instance().Shutdown();
        platform::SetTickCountSource(nullptr);
    }
    static LauncherData& Data() { return LauncherData::Instance(); }
    // Drains the UI thread first, because the state posts its messages there rather than sending
    // them to the window.
    int Count(uint32_t message) {
        Drain(kit::kThreadUi);
        return mainWindow.Count(message);
    }
    // Drains twice so that work queued during the first pass, such as the posted answer to a box
    // and what that answer does, is finished before the list is read.
    std::vector<MsgBoxRequest> Boxes() {
        Drain(kit::kThreadUi);
        Drain(kit::kThreadUi);
        return presenter->boxes;
    }

    // Declared first, so it is destroyed last and the UI thread outlives the window, presenter and
    // folder below.
    IdThread ui{kit::kThreadUi};
    // Starts at 1000, the entry tick that the interval and timing tests expect.
    std::atomic<uint32_t> now{1000};
    test::RecordingLauncherWindow mainWindow;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    test::TempDir game;
};

TEST_F(IdleState, IntervalsComeFromTheSettingsInTheirRange) {
    struct Row {
        int refreshMinutes;
        int updateMinutes;
        uint32_t refresh;
        uint32_t recheck;
        uint32_t poll;
    };
    // Minutes from 1 to 99 scale by 60000 (99 gives 5940000, 1 gives 60000, update 5 gives a
    // re-check of 300000); 0, 100 and -3 fall back to the defaults in the first row.
    const Row rows[] = {
        {0, 0, 28800000, 43200000, 1860000},
        {99, 5, 5940000, 300000, 360000},
        {100, 100, 28800000, 43200000, 1860000},
        {1, -3, 60000, 43200000, 1860000},
    };
    for (const Row& row : rows) {
        Data().serverConfig.RefreshInterval = row.refreshMinutes;
        Data().serverConfig.UpdateInterval = row.updateMinutes;
        EnterGameState state;
        // Not made current; OnEnter alone derives the intervals and sets the re-check tick to the
        // entry tick.
        state.OnEnter(nullptr);
        EXPECT_EQ(state.refreshInterval, row.refresh) << row.refreshMinutes;
        EXPECT_EQ(state.recheckInterval, row.recheck) << row.updateMinutes;
        EXPECT_EQ(state.pollInterval, row.poll) << row.updateMinutes;
        EXPECT_EQ(Data().idleClock.lastRecheckTick, 1000u);
    }
}

// Whatever the machine's uptime, each entry's first tick polls and the first refresh comes a period after the
// process first rested; the recheck counts from each entry.
TEST_F(IdleState, TheFirstPollIsDueAtEntryAndTheRefreshAPeriodAfterTheFirstEntry) {
    constexpr uint32_t kRefresh = 28800000;
    constexpr uint32_t kPoll = 1860000;
    const struct {
        const char* machine;
        uint32_t upFor;
    } rows[] = {{"started three minutes ago", 180000}, {"up for a day", 86400000}};
    Data().SetLocalGameVersion("1_0_5");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.machine);
        Data().idleClock = IdleClock{};  // a new process's clock
        const int refreshesBefore = Count(MSG_CONTENT_READY);
        const uint32_t start = row.upFor;
        now = start;
        // Clearing the old state first makes each row a fresh entry through ChangeState.
        Data().currentState.reset();
        Data().ChangeState(std::make_unique<EnterGameState>());
        EXPECT_EQ(Data().currentState->IdleMilliseconds(), 0u) << "the worker wakes for the poll";
        Data().currentState->OnUpdate();
        EXPECT_EQ(Data().idleClock.lastPollTick, start);
        // After the poll the worker sleeps a whole poll period.
        EXPECT_EQ(Data().currentState->IdleMilliseconds(), kPoll);

        // A later entry polls at once again; the refresh keeps counting from the first one.
        now = start + kRefresh / 2;
        Data().currentState.reset();
        Data().ChangeState(std::make_unique<EnterGameState>());
        Data().currentState->OnUpdate();
        EXPECT_EQ(Data().idleClock.lastPollTick, start + kRefresh / 2);
        EXPECT_EQ(Data().idleClock.lastRecheckTick, start + kRefresh / 2);
        // With start 180000 the refresh is due at 28980000; one tick before it no content refresh
        // has been posted, although the second entry came halfway through.
        now = start + kRefresh - 1;
        Data().currentState->OnUpdate();
        EXPECT_EQ(Count(MSG_CONTENT_READY), refreshesBefore);
        now = start + kRefresh;
        Data().currentState->OnUpdate();
        EXPECT_EQ(Count(MSG_CONTENT_READY), refreshesBefore + 1);
    }
    // No EnterGameState stays current into TearDown or the next row.
    Data().currentState.reset();
}

TEST_F(IdleState, RefreshTelemetryRecheckAndPollRunOnTheirTicks) {
    Data().serverConfig.RefreshInterval = 99;  // 5940000 ms
    Data().serverConfig.UpdateInterval = 5;    // re-check 300000 ms, poll 360000 ms
    // Current, so that the request completions reach it.
    Data().ChangeState(std::make_unique<EnterGameState>());  // at 1000
    auto& state = static_cast<EnterGameState&>(*Data().currentState);
    const uint32_t entered = Data().idleClock.lastPollTick;

    // The re-check falls due at 1000 + 300000 = 301000, so one millisecond earlier it has not run.
    now = 1000 + 299999;
    state.OnUpdate();
    EXPECT_EQ(Data().idleClock.lastRecheckTick, 1000u);

    // One queued event per tick; the failed post is not queued again.
    DownloadManager::Instance().telemetryQueue = {"{\"a\":\"1\"}", "{\"b\":\"2\"}"};
    Data().SetStartGameWhenReady(true);
    now = 301000;
    state.OnUpdate();
    EXPECT_EQ(DownloadManager::Instance().telemetryQueue.size(), 1u);
    EXPECT_EQ(Data().idleClock.lastRecheckTick, 301000u);
    EXPECT_FALSE(Data().Snapshot().startGameWhenReady) << "the launcher's road runs without starting the game";

    // Without a local game version there is nothing to poll for.
    now = 360000;
    // Only telemetry runs: the poll tick stays at the entry tick.
    state.OnUpdate();
    EXPECT_TRUE(DownloadManager::Instance().telemetryQueue.empty());
    EXPECT_EQ(Data().idleClock.lastPollTick, entered);
    Data().SetLocalGameVersion("1_0_5");
    now = 360001;
    state.OnUpdate();
    EXPECT_EQ(Data().idleClock.lastPollTick, 360001u);
    EXPECT_EQ(state.pollStep, EnterGameState::PollIdle) << "a failed gate request ends the poll";
    now = 360001 + 359999;
    // Both re-check and poll are due by now; one tick serves the re-check, so the poll needs
    // another.
    state.OnUpdate();  // the re-check's turn
    state.OnUpdate();
    EXPECT_EQ(Data().idleClock.lastPollTick, 360001u);
    now = 360001 + 360000;
    state.OnUpdate();
    EXPECT_EQ(Data().idleClock.lastPollTick, 720001u);

    EXPECT_EQ(Count(MSG_CONTENT_READY), 0);
    // The refresh falls due at 5941000, but re-check and poll are overdue as well, so two ticks
    // are given for the refresh to get its turn.
    now = 1000 + 5940000;
    state.OnUpdate();
    state.OnUpdate();
    EXPECT_EQ(Count(MSG_CONTENT_READY), 1);
    Data().currentState.reset();
}

TEST_F(IdleState, APendingLauncherUpdateIsOfferedOnceAndHoldsTheGameBack) {
    Data().pendingWork.Set({.launcherExe = true});
    Data().SetStartGameWhenReady(true);
    std::atomic<int> closed{0};
    // Counts each close request and reports it done.
    SetMainWindowCloser([&](platform::WindowHandle) { return ++closed > 0; });
    // 0 cancels the launcher update box.
    presenter->answer = 0;
    EnterGameState first;
    first.OnEnter(nullptr);
    std::vector<MsgBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].titleKey, "STRING_UPDATE_NOTICE");
    EXPECT_EQ(boxes[0].contentKey, "STRING_UPDATE_LAUNCHER");
    EXPECT_EQ(boxes[0].noKey, "STRING_CANCEL");
    EXPECT_EQ(boxes[0].yesKey, "STRING_CONFIRM");
    EXPECT_EQ(Count(MSG_SHOW_WINDOW), 1);
    EXPECT_EQ(Count(MSG_HIDE_TO_TRAY), 0) << "the game is not started";
    EXPECT_FALSE(Data().promptLauncherRestart);
    EXPECT_EQ(closed.load(), 0) << "cancel keeps the launcher running";

    // The next entry starts the game: here its map is missing, so the player is told.
    EnterGameState second;
    second.OnEnter(nullptr);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].contentKey, "STRING_ERROR_CHECK_GAME_FAILED");
    EXPECT_EQ(boxes[1].noKey, "");
    // Cancel and the game's start leave the pending executable in place.
    EXPECT_TRUE(Data().pendingWork.Flags().launcherExe);
}

TEST_F(IdleState, TheRestartAnswersTakeThePendingExecutableAndCloseTheWindow) {
    struct Row {
        bool forced;
        int answer;
        bool restarts;
    };
    // Unforced, only answer 1 restarts; forced, the box has no Cancel and either answer restarts.
    const Row rows[] = {{false, 1, true}, {false, 0, false}, {true, 0, true}, {true, 1, true}};
    for (const Row& row : rows) {
        Data().forceUpdateLauncher = row.forced;
        Data().promptLauncherRestart = true;
        Data().pendingWork.Set({.launcherExe = true});
        std::atomic<int> closed{0};
        SetMainWindowCloser([&](platform::WindowHandle window) {
            EXPECT_EQ(window, Data().mainWindow);
            return ++closed > 0;
        });
        presenter->answer = row.answer;
        // The presenter is shared by every row, so each row starts from an empty list.
        presenter->boxes.clear();
        EnterGameState state;
        state.OnEnter(nullptr);
        std::vector<MsgBoxRequest> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].noKey, row.forced ? "" : "STRING_CANCEL");
        EXPECT_EQ(closed.load(), row.restarts ? 1 : 0) << row.forced << row.answer;
        // A restart takes the pending executable; a cancel keeps it for later.
        EXPECT_EQ(Data().pendingWork.Flags().launcherExe, !row.restarts);
    }
}

}  // namespace
