/*
 * Tests LauncherData's operations around the game client and its jobs: starting the client,
 * finding game files, the repair (also inside a chroot child), which messages are believed as
 * coming from the client, the pre-download job's start and stop, the resource load hand-off, and
 * opening links. GameInstall builds a game folder with a blank in its path and a stub VOSK.exe
 * that appends its arguments, working folder and received messages to the file named by
 * VOSK_STUB_RECORD. The test reads that record through Record(). The worker-side steps are made
 * visible with IdThread, Drain and RunOn, which run on or wait for the named thread.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game_client.h"
#include "core/launcher_data.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "platform/window_directory.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/wait.h"
#include "tests/update/apply_test_util.h"
#include "tests/update/test_threads.h"
#include "update/road_handover.h"
#include "update/road_state_makers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using applytest::Drain;
using applytest::IdThread;
using applytest::ReadFile;
using applytest::RunOn;
using applytest::WaitFor;

// Each case starts from LauncherData as a new process has it.
class LauncherOperations : public test::FreshLauncherTest {};

// A game folder whose path holds a blank, with the stand-in as its VOSK.exe; beside it a program named
// like the path's prefix, which must never be the one started.
class GameInstall {
public:
    // VOSK_STUB_RECORD is set before anything can start the stub, so every client started in the
    // case writes to this case's record. The game window is cleared so that no window from an
    // earlier case is believed.
    GameInstall() {
        applytest::MachineFolder();
        fs::create_directories(Folder());
        fs::copy_file(applytest::BuiltGameStub(), Folder() / "VOSK.exe");
        // The script leaves "my.started" beside itself when run, so if the client's path were
        // split at the blank (".../my" + "game/VOSK.exe"), PrefixProgramStarted would show it.
        root_.Write("my", "#!/bin/sh\ntouch \"$0.started\"\n");
        fs::permissions(root_.Path() / "my", fs::perms::owner_all);
        setenv("VOSK_STUB_RECORD", (records_.Path() / "record.txt").c_str(), 1);
        Data().SetGameFolder(Folder().string());
        Data().SetGameWindow(platform::kNoWindow);
    }
    // Ends every running copy of this folder's VOSK.exe, so that no client outlives the case.
    ~GameInstall() {
        unsetenv("VOSK_STUB_RECORD");
        applytest::EndAll(Folder() / "VOSK.exe");
    }
    static LauncherData& Data() { return LauncherData::Instance(); }
    fs::path Folder() const { return root_.Path() / "my game"; }
    std::string Record() const { return ReadFile(records_.Path() / "record.txt"); }
    bool PrefixProgramStarted() const { return fs::exists(root_.Path() / "my.started"); }
    const test::TempDir& Root() const { return root_; }

private:
    test::TempDir root_;
    test::TempDir records_;
};

// A window of this process of the game's class, which is not the game client.
class DecoyGameWindow {
public:
    // The window is of kGameWindowClass but belongs to this test process. Its handler counts every
    // message and answers 1, so any message that goes astray shows up in received.
    DecoyGameWindow() {
        platform::WindowSpec spec;
        spec.className = kGameWindowClass;
        spec.visible = true;
        spec.handler = [this](const platform::WindowMessage&) -> uint64_t {
            ++received;
            return 1;
        };
        handle = platform::RegisterWindow(spec);
    }
    ~DecoyGameWindow() { platform::UnregisterWindow(handle); }
    platform::WindowHandle handle = platform::kNoWindow;
    std::atomic<int> received{0};
};

// Each row gets a fresh GameInstall. An empty argument reaches the client as the word "empty", and
// the record must show exactly one argument after the program's full path, with the game folder as
// the working folder.
TEST_F(LauncherOperations, RunGameStartsTheClientInItsFolderWithTheArgument) {
    struct Row {
        std::string argument;
        std::string expected;
    };
    const Row rows[] = {{"", "empty"}, {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"}};
    for (const Row& row : rows) {
        GameInstall game;
        ASSERT_TRUE(GameInstall::Data().RunGame(row.argument));
        // The stub's "window " line marks that it has come up; the record is read only after that.
        ASSERT_TRUE(WaitFor([&] { return game.Record().find("window ") != std::string::npos; }));
        std::string record = game.Record();
        EXPECT_NE(record.find("arg 0 " + (game.Folder() / "VOSK.exe").string() + "\n"), std::string::npos) << record;
        EXPECT_NE(record.find("arg 1 " + row.expected + "\n"), std::string::npos) << record;
        EXPECT_EQ(record.find("arg 2 "), std::string::npos) << record;
        EXPECT_NE(record.find("cwd " + game.Folder().string() + "\n"), std::string::npos) << record;
        EXPECT_FALSE(game.PrefixProgramStarted());
    }
}

// An empty argument means the stored game folder, and a given folder may end in a slash. The root
// beside the folder has no VOSK.exe. HasTmpVersionMap looks only in the game folder.
TEST_F(LauncherOperations, GameFilesAreFoundInTheGameFolderOrTheOneGiven) {
    GameInstall game;
    LauncherData& data = GameInstall::Data();
    EXPECT_TRUE(data.GameExeExists(""));
    EXPECT_TRUE(data.GameExeExists(game.Folder().string() + "/"));
    EXPECT_FALSE(data.GameExeExists(game.Root().Path().string()));
    EXPECT_FALSE(data.HasTmpVersionMap());
    game.Root().Write("my game/tmp_version_map.txt", "{}");
    EXPECT_TRUE(data.HasTmpVersionMap());
}

// Only the blank-named "unity default resources" copy is deleted; the underscored file survives.
// The cleared startGameWhenReady is what shows the run was asked for.
TEST_F(LauncherOperations, RepairDeletesTheMapAndTheResourcesCopyThenAsksForAGameRun) {
    GameInstall game;
    game.Root().Write("my game/version_map.txt", "{}");
    game.Root().Write("my game/VOSK_Data/Resources/unity default resources", "copy");
    game.Root().Write("my game/VOSK_Data/Resources/unity_default_resources", "data");
    GameInstall::Data().SetStartGameWhenReady(true);
    GameInstall::Data().Repair();  // no worker runs: the run itself is dropped
    EXPECT_FALSE(fs::exists(game.Folder() / "version_map.txt"));
    EXPECT_FALSE(fs::exists(game.Folder() / "VOSK_Data/Resources/unity default resources"));
    EXPECT_TRUE(fs::exists(game.Folder() / "VOSK_Data/Resources/unity_default_resources"));
    EXPECT_FALSE(GameInstall::Data().Snapshot().startGameWhenReady);
}

// A repair without a game folder in a child process whose root folder is `root` (chroot; in a user namespace of
// its own where the test does not run as the administrator). Its exit code: 0 when the run was asked for.
constexpr int kRunNotAsked = 1;
// The child could neither get a user namespace nor change its root folder; the test is then
// skipped rather than failed.
constexpr int kNotConfined = 2;
// Without root, unshare(CLONE_NEWUSER) gives the child the right to chroot. The chdir("/") moves
// the working folder inside the new root, since chroot alone leaves it where it was.
int RepairConfinedTo(const fs::path& root) {
    if (geteuid() != 0 && unshare(CLONE_NEWUSER) != 0) return kNotConfined;
    if (chroot(root.c_str()) != 0 || chdir("/") != 0) return kNotConfined;
    LauncherData& data = LauncherData::Instance();
    data.Repair();
    return data.Snapshot().startGameWhenReady ? kRunNotAsked : 0;
}

// An empty game folder must not become the root folder: a map placed there stays. The root folder is a
// temporary one, so the real root is never written.
TEST_F(LauncherOperations, RepairWithoutAGameFolderDeletesNothingAndStillAsksForARun) {
    // The repair runs in a forked child confined to root, which holds a map. Deleting
    // "version_map.txt" under an empty folder path would then hit this file instead of the real
    // root.
    test::TempDir root;
    root.Write("version_map.txt", "{}");
    LauncherData& data = LauncherData::Instance();
    data.SetGameFolder("");
    data.SetStartGameWhenReady(true);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the exit handlers or test teardown it copied from the
    // parent.
    if (child == 0) _exit(RepairConfinedTo(root.Path()));
    std::optional<int> code = platform::WaitProcess(child, test::WaitLimit());
    // On a timeout the child is killed and reaped; code stays empty, so the assertion below
    // reports it.
    if (!code) {
        kill(child, SIGKILL);
        platform::WaitProcess(child, test::WaitLimit());
    }
    ASSERT_TRUE(code.has_value()) << "the repair did not end";
    if (*code == kNotConfined) GTEST_SKIP() << "this machine lets no child change its root folder";
    EXPECT_EQ(*code, 0) << "no game run was asked for";
    EXPECT_TRUE(fs::exists(root.Path() / "version_map.txt"));
}

// Before any client runs there is no window to activate. Afterwards exactly one stub process must
// run, and its window is found by the game folder, not by class.
TEST_F(LauncherOperations, OnlyTheGameClientOfTheGameFolderIsTalkedToOrBelieved) {
    GameInstall game;
    LauncherData& data = GameInstall::Data();
    IdThread worker(kit::kThreadWorker);
    EXPECT_FALSE(data.ActivateGameWindow());

    ASSERT_TRUE(data.RunGame("abc"));
    ASSERT_TRUE(WaitFor([&] { return game.Record().find("window ") != std::string::npos; }));
    std::vector<pid_t> clients = applytest::ProcessesRunning(game.Folder() / "VOSK.exe");
    ASSERT_EQ(clients.size(), 1u);
    platform::WindowHandle client = FindGameClientWindow(platform::kNoWindow, game.Folder().string());
    ASSERT_NE(client, platform::kNoWindow);
    // Listed after the client, so it is the first window of the class.
    DecoyGameWindow decoy;
    ASSERT_EQ(platform::FindWindowByClass(kGameWindowClass), decoy.handle);

    // The send goes through the worker, so the queue is drained before waiting for the stub's
    // record of the message from this process.
    data.SendToGameWindow(MSG_PREDLC_STATUS, 0, PreDlcStatusDownloading);
    ASSERT_TRUE(Drain(kit::kThreadWorker));
    EXPECT_TRUE(WaitFor([&] {
        return game.Record().find("received " + std::to_string(MSG_PREDLC_STATUS) + " 0 3 from " +
                                  std::to_string(getpid())) != std::string::npos;
    }));
    EXPECT_EQ(decoy.received.load(), 0);

    // The fourth field is the window the message names, and the fifth is its sender. The test
    // process naming the decoy is refused, and the real client naming the decoy is refused too.
    // Only the client naming its own window is taken, and that sets gameWindow.
    platform::WindowMessage forged{1, MSG_GAME_WINDOW, 0, decoy.handle, getpid(), true};
    EXPECT_FALSE(data.AcceptGameClientMessage(forged));
    platform::WindowMessage foreignWindow{1, MSG_GAME_WINDOW, 0, decoy.handle, clients[0], true};
    EXPECT_FALSE(data.AcceptGameClientMessage(foreignWindow));
    EXPECT_EQ(data.Snapshot().gameWindow, platform::kNoWindow);
    platform::WindowMessage report{1, MSG_GAME_WINDOW, 0, client, clients[0], true};
    EXPECT_TRUE(data.AcceptGameClientMessage(report));
    platform::WindowMessage query{1, MSG_GAME_QUERY_PREDLC, 0, 0, clients[0], true};
    EXPECT_TRUE(data.AcceptGameClientMessage(query));
    EXPECT_EQ(data.Snapshot().gameWindow, client);

    // The raise request must reach the stub's window and not the decoy, even though the decoy is
    // the first window of the class.
    EXPECT_TRUE(data.ActivateGameWindow());
    EXPECT_TRUE(WaitFor([&] {
        return game.Record().find("received " + std::to_string(platform::kWindowRequestRaise)) != std::string::npos;
    }));
    EXPECT_EQ(decoy.received.load(), 0);
}

// A job that records its entry and exit.
class RecordingJob : public State {
public:
    // The counters are static so that they can still be read after the job is destroyed; they are
    // atomic because the job runs on the worker thread while the test reads the counters from its
    // own thread.
    explicit RecordingJob(int mode) : State(mode) {}
    StateType GetType() const override { return StateTypePreDownload; }
    void OnEnter(State* previous) override {
        enteredWithNull = previous == nullptr;
        ++entered;
    }
    void OnUpdate() override {}
    void OnExit(State*) override { ++exited; }
    static inline std::atomic<int> entered{0};
    static inline std::atomic<int> exited{0};
    static inline std::atomic<bool> enteredWithNull{false};
};

// Two starts give one entry, made with no previous state, and two stops give one exit.
// preDownloadJob is read on the worker. The factory is reset at the end so that later cases build
// the default job.
TEST_F(LauncherOperations, PreDownloadJobStartsOnceAndStopsOnce) {
    IdThread worker(kit::kThreadWorker);
    RecordingJob::entered = 0;
    RecordingJob::exited = 0;
    SetPreDownloadJobFactory([](int mode) { return std::make_unique<RecordingJob>(mode); });
    LauncherData& data = LauncherData::Instance();
    data.StartPreDownload();
    data.StartPreDownload();
    ASSERT_TRUE(Drain(kit::kThreadWorker));
    EXPECT_EQ(RecordingJob::entered.load(), 1);
    EXPECT_TRUE(RecordingJob::enteredWithNull.load());
    data.StopPreDownload();
    data.StopPreDownload();
    ASSERT_TRUE(Drain(kit::kThreadWorker));
    EXPECT_EQ(RecordingJob::exited.load(), 1);
    ASSERT_TRUE(RunOn(kit::kThreadWorker, [&] { EXPECT_EQ(data.preDownloadJob, nullptr); }));
    SetPreDownloadJobFactory(nullptr);
}

// The idle poll's start may land behind the player's Start: a busy road keeps its transfers.
TEST_F(LauncherOperations, PreDownloadJobWaitsWhileARoadIsBusy) {
    IdThread worker(kit::kThreadWorker);
    SetPreDownloadJobFactory([](int mode) { return std::make_unique<RecordingJob>(mode); });
    LauncherData& data = LauncherData::Instance();
    const struct {
        StateType current;
        bool starts;
    } rows[] = {{StateTypePrepare, false},       {StateTypeRequestRemote, false}, {StateTypeCheckVersion, false},
                {StateTypeDownloadFiles, false}, {StateTypeApplyUpdate, false},   {StateTypeEnterGame, true},
                {StateTypeException, true}};
    for (const auto& row : rows) {
        ASSERT_TRUE(RunOn(kit::kThreadWorker, [&] {
            data.currentState = std::make_unique<HandOverState>(row.current, Road::Game());
            data.preDownloadJob.reset();
        }));
        data.StartPreDownload();
        ASSERT_TRUE(Drain(kit::kThreadWorker));
        ASSERT_TRUE(
            RunOn(kit::kThreadWorker, [&] { EXPECT_EQ(data.preDownloadJob != nullptr, row.starts) << row.current; }));
    }
    ASSERT_TRUE(RunOn(kit::kThreadWorker, [&] {
        data.currentState.reset();
        data.preDownloadJob.reset();
    }));
    SetPreDownloadJobFactory(nullptr);
}

// ranOn starts at -2 to mean "not run yet". The callback must run on the worker, and the resources
// mark must be back to 0.
TEST_F(LauncherOperations, LoadResourcesClearsTheMarkAndHandsTheCallbackToTheWorker) {
    IdThread ui(kit::kThreadUi);
    IdThread worker(kit::kThreadWorker);
    LauncherData& data = LauncherData::Instance();
    data.SetResourcesChanged(1);
    std::atomic<int> ranOn{-2};
    data.LoadResources([&] { ranOn = kit::ThreadManager::CurrentThreadId(); });
    EXPECT_TRUE(WaitFor([&] { return ranOn.load() != -2; }));
    EXPECT_EQ(ranOn.load(), kit::kThreadWorker);
    EXPECT_EQ(data.Snapshot().resourcesChanged, 0);
}

// The opener script appends its first argument to opener.log. With no main window, nothing opens;
// with a window, an unknown key or an empty text opens nothing. The key "Privacy" opens its mapped
// link, and a plain link with false opens as given.
TEST_F(LauncherOperations, OpenUrlNeedsTheMainWindowAndAKnownKey) {
    test::TempDir folder;
    folder.Write("opener", "#!/bin/sh\necho \"$1\" >> \"$0.log\"\n");
    fs::permissions(folder.Path() / "opener", fs::perms::owner_all);
    setenv("LAUNCHER_URL_OPENER", (folder / "opener").c_str(), 1);
    LauncherData& data = LauncherData::Instance();
    data.links["Privacy"] = "https://example.invalid/privacy";
    data.mainWindow = platform::kNoWindow;
    data.OpenUrl("https://example.invalid/direct", false);
    data.mainWindow = 5;
    data.OpenUrl("Missing", true);
    data.OpenUrl("", false);
    data.OpenUrl("Privacy", true);
    data.OpenUrl("https://example.invalid/direct", false);
    // The two openers run side by side; either may write first.
    EXPECT_TRUE(WaitFor([&] {
        std::string log = ReadFile(folder.Path() / "opener.log");
        return log == "https://example.invalid/privacy\nhttps://example.invalid/direct\n" ||
               log == "https://example.invalid/direct\nhttps://example.invalid/privacy\n";
    })) << ReadFile(folder.Path() / "opener.log");
    // Every opener started so far has ended: the log is complete.
    EXPECT_TRUE(test::WaitForChildrenWith(folder / "opener"));
    // The 63 bytes are the 32 of the privacy line plus the 31 of the direct line; any third
    // opening would add to them.
    EXPECT_EQ(ReadFile(folder.Path() / "opener.log").size(), 63u) << "opened more than asked";
    // Restores the main window and the environment so that later cases start without them.
    data.mainWindow = platform::kNoWindow;
    unsetenv("LAUNCHER_URL_OPENER");
}

}  // namespace
