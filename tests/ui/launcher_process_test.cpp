#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/window_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"

namespace {

using namespace std::chrono_literals;
using test::WaitFor;
namespace fs = std::filesystem;

// The start event of the main window in the telemetry posts.
int MainWindowEvents(const uitest::DemoServers& servers) {
    int count = 0;
    for (const std::string& body : servers.TelemetryBodies()) {
        if (body.find("\"log_type\":\"qvrolepclauncherdetail\"") != std::string::npos &&
            body.find("\"action_id\":\"13\"") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

bool Requested(const uitest::DemoServers& servers, const std::string& requestStart) {
    std::vector<std::string> log = servers.FileRequests();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.rfind(requestStart, 0) == 0; });
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class LauncherFromOutside : public testing::Test {
protected:
    void SetUp() override {
        servers.ServeGame("1_0_1", game);
        servers.ServeLauncher("1_0_1", {{"release_notes.txt", "Demo launcher release notes\n"}});
        ASSERT_TRUE(servers.Start());
    }
    // Asks for the game road until the game starts once more; until the launcher's own road has ended the
    // request starts nothing.
    static void StartTheGame(const uitest::LauncherProcess& launcher) {
        const int before = Occurrences(launcher.GameRecord(), "arg 1 ");
        ASSERT_TRUE(test::RepeatUntil(
            [] {
                EXPECT_EQ(test::RunWindowMessage({"Launcher", "2026", "1", "1"}).code, 0);
            },
            [&] { return Occurrences(launcher.GameRecord(), "arg 1 ") > before; }))
            << launcher.GameRecord();
    }
    // Asks the launcher to exit and waits for its end.
    static void Exit(uitest::LauncherProcess& launcher) {
        EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
        EXPECT_EQ(launcher.Wait(), 0);
    }
    // Starts the launcher and waits until its window is listed and its own update has been applied.
    void StartAndWaitForItsOwnRoad(uitest::LauncherProcess& launcher) {
        launcher.Start();
        ASSERT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().listed; }));
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(launcher.Folder() / "release_notes.txt"); }));
    }

    uitest::DemoServers servers;
    uitest::Release game = servers.DemoGameRelease();
};

TEST_F(LauncherFromOutside, WindowMessagesInstallAndStartTheGameHideShowAndExit) {
    uitest::LauncherProcess launcher(servers);
    StartAndWaitForItsOwnRoad(launcher);
    // "Launcher 2026 1 1" starts the game road once the launcher's own road has ended; until then it
    // starts nothing, so it is asked again until the road asks for the game's map.
    ASSERT_TRUE(test::RepeatUntil(
        [] {
            EXPECT_EQ(test::RunWindowMessage({"Launcher", "2026", "1", "1"}).code, 0);
        },
        [&] { return Requested(servers, "GET /game/version_map.txt"); }));
    std::string record;
    ASSERT_TRUE(WaitFor([&] {
        record = launcher.GameRecord();
        return Occurrences(record, "received " + std::to_string(MSG_PREDLC_SPEED) + " ") == 1;
    })) << record;
    for (const auto& [name, bytes] : game) {
        EXPECT_TRUE(test::TempDir::Read(launcher.GameFolder() / name) == bytes) << name;
    }
    EXPECT_NE(record.find("arg 1 "), std::string::npos) << record;
    // The stand-in's three queries, answered as with no pre-download page: status 0 and zeros.
    for (uint32_t reply : {MSG_PREDLC_STATUS, MSG_PREDLC_PROGRESS, MSG_PREDLC_SPEED}) {
        EXPECT_EQ(Occurrences(record, "received " + std::to_string(reply) + " 0 0 from "), 1) << reply << "\n"
                                                                                              << record;
    }

    // The same queries from a process that is not the game client get no answer and change nothing.
    for (uint32_t query : {MSG_GAME_QUERY_PREDLC, MSG_GAME_QUERY_PROGRESS, MSG_GAME_QUERY_SPEED}) {
        test::CommandResult stranger =
            test::RunWindowMessage({"Launcher", std::to_string(query), "0", "0", "--timeout", "500"});
        EXPECT_EQ(stranger.code, 2) << query << "\n" << stranger.output;
    }
    test::CommandResult window =
        test::RunWindowMessage({"Launcher", std::to_string(MSG_GAME_WINDOW), "0", "12345", "--timeout", "500"});
    EXPECT_EQ(window.code, 2) << window.output;
    // Whatever the launcher sent the game for them went out before they were left unanswered; the game takes
    // what it is sent in order, so it has taken all of it once a later message of ours is answered.
    ASSERT_TRUE(test::SendSentinelFromOutside("UnityWndClass"));
    ASSERT_TRUE(WaitFor([&] {
        return launcher.GameRecord().find("received " + std::to_string(test::kSentinelMessage) + " ") !=
               std::string::npos;
    }));
    EXPECT_EQ(Occurrences(launcher.GameRecord(), "received "), 3 + 1) << "the three answers and the sentinel only\n"
                                                                      << launcher.GameRecord();

    test::CommandResult hide = test::RunWindowMessage({"Launcher", "2027"});
    EXPECT_EQ(hide.code, 0) << hide.output;
    test::CommandResult show = test::RunWindowMessage({"Launcher", "2026", "0", "0"});
    EXPECT_EQ(show.code, 0) << show.output;
    EXPECT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().visible; }));
    EXPECT_TRUE(launcher.Running());

    test::CommandResult exit = test::RunWindowMessage({"Launcher", "2028"});
    EXPECT_EQ(exit.code, 0) << exit.output;
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_FALSE(uitest::FindLauncherWindowEntry().listed);
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2026"}).code, 1) << "no window of that class is left";
}

TEST_F(LauncherFromOutside, EachStartReportsTheMainWindowOnce) {
    uitest::LauncherProcess launcher(servers);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        StartAndWaitForItsOwnRoad(launcher);
        EXPECT_TRUE(WaitFor([&] { return MainWindowEvents(servers) == start; })) << MainWindowEvents(servers);
        EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
        EXPECT_EQ(launcher.Wait(), 0);
    }
    EXPECT_EQ(MainWindowEvents(servers), 2);
}

// The engine fetches a game file into the launcher's update folder and deletes a file there with another MD5:
// a game folder stored as that folder is not taken. The game goes into the default folder and starts from
// there, and the install under update keeps its map.
TEST_F(LauncherFromOutside, AStoredGameFolderInTheUpdateFolderIsNotTaken) {
    uitest::LauncherProcess launcher(servers);
    const fs::path update = launcher.Folder() / "update";
    const uitest::Release installed = {{"VOSK.exe", game.at("VOSK.exe")},
                                       {"readme.txt", test::MakeBytes(3 * 1024 * 1024, 9)}};
    for (const auto& [name, bytes] : installed) WriteFile(update / name, bytes);
    const std::string installedMap = uitest::VersionMapText("1_0_0", installed);
    WriteFile(update / "version_map.txt", installedMap);
    WriteFile(launcher.Folder() / "save/EnvConfig.json", "{\"gamePath\" : \"" + update.string() + "\"}");

    StartAndWaitForItsOwnRoad(launcher);
    StartTheGame(launcher);
    // The stand-in writes its working folder just after its arguments, which is what the start waited for.
    const std::string workingFolder = "cwd " + fs::canonical(launcher.GameFolder()).string() + "\n";
    EXPECT_TRUE(WaitFor([&] { return launcher.GameRecord().find(workingFolder) != std::string::npos; }))
        << launcher.GameRecord();
    for (const auto& [name, bytes] : game) {
        EXPECT_TRUE(test::TempDir::Read(launcher.GameFolder() / name) == bytes) << name;
    }
    EXPECT_EQ(test::TempDir::Read(update / "version_map.txt"), installedMap);
    Exit(launcher);
}

// A launcher folder whose name is not UTF-8 (an old archive's Latin-1 name): the settings that the first run
// writes name the game folder byte for byte, so the second run finds the install of the first and fetches
// nothing but the map.
TEST_F(LauncherFromOutside, ALauncherFolderWithALatin1NameKeepsItsInstallAcrossRuns) {
    uitest::LauncherProcess launcher(servers, "Jeux vid\xe9o");
    StartAndWaitForItsOwnRoad(launcher);
    StartTheGame(launcher);
    Exit(launcher);
    test::EndProcessesRunning(launcher.GameFolder() / "VOSK.exe");
    const std::vector<std::string> firstRun = servers.FileRequests();

    StartAndWaitForItsOwnRoad(launcher);
    StartTheGame(launcher);
    const std::vector<std::string> all = servers.FileRequests();
    for (std::size_t i = firstRun.size(); i < all.size(); ++i) {
        const bool gameFile = all[i].rfind("GET /game/", 0) == 0 && all[i].rfind("GET /game/version_map.txt", 0) != 0;
        EXPECT_FALSE(gameFile) << all[i];
    }
    for (const auto& [name, bytes] : game) {
        EXPECT_TRUE(test::TempDir::Read(launcher.GameFolder() / name) == bytes) << name;
    }
    EXPECT_FALSE(fs::exists(launcher.Folder().parent_path() / "Jeux vid\xef\xbf\xbdo"));
    Exit(launcher);
}

}  // namespace
