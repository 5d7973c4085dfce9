/*
 * Tests a built game stub and the window message tool. GameFolder copies the stub into a fresh
 * folder and spawns it, setting environment variables only around the spawn so the child inherits
 * them: VOSK_STUB_RECORD names the record file, VOSK_STUB_QUERY_MS sets the query period and
 * VOSK_STUB_LIFETIME_MS its lifetime. LauncherWindowDouble registers a window of class "Launcher",
 * tagged with "_VRN_LAUNCHER_", that collects what the stub sends. The tests check the order of
 * those messages, the named game instance lock, which process and window count as the game client
 * for a folder, the record file, and the tool's exit codes and describe output.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/game_client.h"
#include "core/window_messages.h"
#include "platform/named_lock.h"
#include "platform/window_directory.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"
#include "tests/update/apply_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using applytest::ReadFile;
using applytest::WaitFor;

// A window of this process that stands for the launcher's main window and records what it receives.
class LauncherWindowDouble {
public:
    // Registers a visible window of class "Launcher" and tags it with its own handle under
    // "_VRN_LAUNCHER_". The handler records every message and answers 7, which the stub writes
    // into its record as "result 7".
    LauncherWindowDouble() {
        platform::WindowSpec spec;
        spec.className = "Launcher";
        spec.visible = true;
        spec.handler = [this](const platform::WindowMessage& message) -> uint64_t {
            // The handler and Messages() reach messages_ only under lock_, so reading while a
            // message arrives is guarded.
            std::lock_guard<std::mutex> hold(lock_);
            messages_.push_back(message);
            return 7;
        };
        handle_ = platform::RegisterWindow(spec);
        platform::SetWindowProperty(handle_, "_VRN_LAUNCHER_", handle_);
    }
    ~LauncherWindowDouble() { platform::UnregisterWindow(handle_); }
    // Returns a copy taken under the lock, so callers can walk it while more messages are
    // appended.
    std::vector<platform::WindowMessage> Messages() {
        std::lock_guard<std::mutex> hold(lock_);
        return messages_;
    }
    // Keeps arrival order and drops messages sent by any other process, so got[0] is this stub's
    // first message.
    std::vector<platform::WindowMessage> From(pid_t pid) {
        std::vector<platform::WindowMessage> found;
        for (const auto& message : Messages()) {
            if (message.senderPid == pid) found.push_back(message);
        }
        return found;
    }

private:
    std::mutex lock_;
    std::vector<platform::WindowMessage> messages_;
    platform::WindowHandle handle_ = platform::kNoWindow;
};

// A game folder holding the stand-in; its record goes to a folder of its own.
struct GameFolder {
    // The record goes to a separate folder, so the game folder holds one entry; the first test
    // checks that count.
    GameFolder() { fs::copy_file(applytest::BuiltGameStub(), dir / "VOSK.exe"); }
    pid_t Start(const std::vector<std::string>& args) {
        // Set just for this spawn, so processes spawned later do not inherit it. A failed spawn
        // returns -1, which the tests reject with ASSERT_GT.
        setenv("VOSK_STUB_RECORD", (records / "record.txt").c_str(), 1);
        platform::SpawnOptions options;
        options.workingDir = dir.Path().string();
        std::optional<pid_t> pid = platform::SpawnProcess(dir / "VOSK.exe", args, options);
        unsetenv("VOSK_STUB_RECORD");
        return pid.value_or(-1);
    }
    std::string Record() const { return ReadFile(records.Path() / "record.txt"); }
    test::TempDir dir;
    test::TempDir records;
};

TEST(GameStandIn, ReportsItsWindowAsksItsQueriesAndRecordsWhatItGets) {
    applytest::MachineFolder();
    LauncherWindowDouble launcher;
    GameFolder game;
    // The one argument must appear in the record as "arg 1 " followed by this text.
    pid_t pid = game.Start({"0123456789abcdef0123456789abcdef"});
    ASSERT_GT(pid, 0);
    // Four messages are the window report plus one round of the three queries.
    ASSERT_TRUE(WaitFor([&] { return launcher.From(pid).size() >= 4; }));

    std::vector<platform::WindowMessage> got = launcher.From(pid);
    EXPECT_EQ(got[0].message, MSG_GAME_WINDOW);
    EXPECT_EQ(got[1].message, MSG_GAME_QUERY_PREDLC);
    EXPECT_EQ(got[2].message, MSG_GAME_QUERY_PROGRESS);
    EXPECT_EQ(got[3].message, MSG_GAME_QUERY_SPEED);
    // The window report's lParam carries the stub's window handle; it is checked below against
    // client detection and the record's "sent" line.
    platform::WindowHandle gameWindow = got[0].lParam;
    EXPECT_TRUE(platform::NamedLockHeldElsewhere(platform::kGameInstanceName));

    // Only the stand-in running from this game folder counts as the game client.
    EXPECT_TRUE(IsGameClientProcess(pid, game.dir.Path().string()));
    EXPECT_TRUE(IsGameClientWindow(gameWindow, game.dir.Path().string()));
    EXPECT_EQ(FindGameClientWindow(platform::kNoWindow, game.dir.Path().string()), gameWindow);
    test::TempDir elsewhere;
    // The same process does not count as the game client for another folder, and this test process
    // does not count for the game folder.
    EXPECT_FALSE(IsGameClientProcess(pid, elsewhere.Path().string()));
    EXPECT_FALSE(IsGameClientProcess(getpid(), game.dir.Path().string()));
    EXPECT_EQ(FindGameClientWindow(platform::kNoWindow, elsewhere.Path().string()), platform::kNoWindow);

    // 0x7d0 is message 2000 sent to the first UnityWndClass window; the stub answers 1 and records
    // "received 2000 5 6 from".
    const test::CommandResult sent = test::RunWindowMessage({"UnityWndClass", "0x7d0", "5", "6"});
    EXPECT_EQ(sent.code, 0);
    EXPECT_EQ(sent.output,
              "sent message 2000 with wParam 5 and lParam 6 to the first window of class UnityWndClass; it "
              "answered 1\n");

    // The record is read only after the stub has exited on SIGTERM with code 0.
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);
    std::string record = game.Record();
    EXPECT_NE(record.find("arg 1 0123456789abcdef0123456789abcdef\n"), std::string::npos) << record;
    EXPECT_NE(record.find("cwd " + game.dir.Path().string() + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("lock acquired\n"), std::string::npos) << record;
    EXPECT_NE(record.find("received 2000 5 6 from "), std::string::npos) << record;
    EXPECT_NE(record.find("sent " + std::to_string(MSG_GAME_WINDOW) + " 0 " + std::to_string(gameWindow) + " result 7"),
              std::string::npos)
        << record;
    // The game folder holds only what the game brought.
    EXPECT_EQ(std::distance(fs::directory_iterator(game.dir.Path()), fs::directory_iterator()), 1);
}

TEST(GameStandIn, RepeatsItsThreeQueriesAtTheSetPeriod) {
    applytest::MachineFolder();
    LauncherWindowDouble launcher;
    GameFolder game;
    // A 30 ms period makes ten messages (one report and three rounds) arrive quickly.
    setenv("VOSK_STUB_QUERY_MS", "30", 1);
    pid_t pid = game.Start({});
    unsetenv("VOSK_STUB_QUERY_MS");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return launcher.From(pid).size() >= 10; }));
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);

    // One window report, then the queries in rounds of three, always in the same order.
    std::vector<platform::WindowMessage> got = launcher.From(pid);
    EXPECT_EQ(got[0].message, MSG_GAME_WINDOW);
    const uint32_t round[] = {MSG_GAME_QUERY_PREDLC, MSG_GAME_QUERY_PROGRESS, MSG_GAME_QUERY_SPEED};
    for (std::size_t i = 1; i < got.size(); ++i) {
        // (i - 1) % 3 picks the expected query; for example i = 4 gives index 0, the start of
        // round two.
        EXPECT_EQ(got[i].message, round[(i - 1) % 3]) << "message " << i;
        EXPECT_NE(got[i].message, MSG_GAME_WINDOW);
    }
}

TEST(GameStandIn, SecondCopyFindsTheInstanceTakenAndNeverRecordsInsideItsFolder) {
    applytest::MachineFolder();
    GameFolder first;
    pid_t one = first.Start({});
    // The second copy starts only once the first holds the instance lock, so it must find the lock
    // busy.
    ASSERT_TRUE(WaitFor([&] { return platform::NamedLockHeldElsewhere(platform::kGameInstanceName); }));
    GameFolder second;
    pid_t two = second.Start({});
    // The "window " line comes after the lock line in the record, so waiting for it makes the
    // "lock busy" check below reliable.
    ASSERT_TRUE(WaitFor([&] { return second.Record().find("window ") != std::string::npos; }));
    EXPECT_NE(second.Record().find("lock busy\n"), std::string::npos);

    test::TempDir inside;
    fs::copy_file(applytest::BuiltGameStub(), inside / "VOSK.exe");
    setenv("VOSK_STUB_RECORD", (inside / "record.txt").c_str(), 1);
    // A 100 ms lifetime makes this copy exit on its own, so it is waited for without a kill.
    setenv("VOSK_STUB_LIFETIME_MS", "100", 1);
    platform::SpawnOptions options;
    options.workingDir = inside.Path().string();
    std::optional<pid_t> three = platform::SpawnProcess(inside / "VOSK.exe", {}, options);
    unsetenv("VOSK_STUB_RECORD");
    unsetenv("VOSK_STUB_LIFETIME_MS");
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(platform::WaitProcess(*three, test::WaitLimit()), 0);
    // With the record path inside the stub's own folder, no record file is written there.
    EXPECT_FALSE(fs::exists(inside / "record.txt"));

    kill(one, SIGTERM);
    kill(two, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(one, test::WaitLimit()), 0);
    EXPECT_EQ(platform::WaitProcess(two, test::WaitLimit()), 0);
}

TEST(WindowMessageCommand, ReportsAMissingWindowAndWrongUsage) {
    applytest::MachineFolder();
    // Exit code 1 means no window of that class exists; 64 means wrong usage: a missing message
    // number or one that is not a number.
    EXPECT_EQ(test::RunWindowMessage({"NoSuchClass", "1026"}).code, 1);
    EXPECT_EQ(test::RunWindowMessage({"Launcher"}).code, 64);
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "twelve"}).code, 64);
}

// A reader of the output learns what a number does, in words, without the header of the messages.
TEST(WindowMessageCommand, DescribesTheMessagesByName) {
    // --describe prints the number with its name and meaning in parentheses. A number neither side
    // uses is printed alone, and a non-numeric argument gives 64.
    const test::CommandResult show = test::RunWindowMessage({"--describe", "2026"});
    EXPECT_EQ(show.code, 0);
    EXPECT_EQ(show.output.rfind("2026 (MSG_SHOW_WINDOW: show and raise the main window;", 0), 0u) << show.output;
    EXPECT_EQ(test::RunWindowMessage({"--describe", "2527"}).output.rfind("2527 (MSG_PREDLC_STATUS: ", 0), 0u);
    EXPECT_EQ(test::RunWindowMessage({"--describe", "7"}).output, "7\n") << "a number neither side uses";
    EXPECT_EQ(test::RunWindowMessage({"--describe", "seven"}).code, 64);
}

}  // namespace
