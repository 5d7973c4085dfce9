// The real launcher's game road against nginx where the disk loses power right after an update, and where a
// FIFO or a link stands among the files it reads and writes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/support/launcher_folder.h"
#include "tests/support/loop_disk.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"
#include "tests/sweep/fault_injection.h"
#include "tests/update/launcher_against_nginx.h"
#include "tests/update/road_fixture.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// The launcher against nginx with a game folder outside its own.
class LauncherFileSteps : public LauncherAgainstNginx {
protected:
    void SetUp() override {
        LauncherAgainstNginx::SetUp();
        if (HasFatalFailure()) return;
        StoreGameFolder(outside.Path() / "game");
    }

    void StoreGameFolder(const fs::path& folder) {
        game = folder;
        fs::create_directories(game);
        launcher->Dir().Write("save/EnvConfig.json", "{\"gamePath\" : \"" + game.string() + "\"}");
    }
    // Asks the running launcher for the game's road (no game start) until the road fetches the game's map; a
    // request that comes while a road runs starts nothing, so a second road shows that the first has ended.
    bool AskForTheGameRoad(pid_t pid) const {
        const int before = Requests("/game/version_map.txt");
        return RepeatUntil([] { RunWindowMessage({"Launcher", "2026", "1", "0"}); },
                           [&] { return Requests("/game/version_map.txt") > before || !platform::ProcessAlive(pid); });
    }
    // The road ended in the error box.
    static bool ShowsABox(pid_t pid) {
        const std::vector<platform::WindowInfo> windows = platform::EnumerateWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [&](const platform::WindowInfo& w) { return w.pid == pid && w.className == "MsgBox"; });
    }
    bool Installed(const std::string& version, const Release& files) const {
        // A FIFO planted as the map would hold up the reading here.
        return !fs::exists(game / "tmp_version_map.txt") && fs::is_regular_file(game / "version_map.txt") &&
               TempDir::Read(game / "version_map.txt") == VersionMapText(version, files);
    }

    TempDir outside;  // the game folder, the player's folders and disks; unmounted before it goes
    fs::path game;
};

// A power cut right after an update from A to B: the disk holds the map of B over the files of B, never the
// map of A over them, which would make the next start fetch every changed file again.
TEST_F(LauncherFileSteps, AnUpdateIsOnTheDiskWhenItsMapIsInPlace) {
    LoopDisk disk(outside.Path() / "disk.img", outside.Path() / "disk");
    if (!disk.Mounted()) GTEST_SKIP() << disk.Error();
    StoreGameFolder(outside.Path() / "disk/game");
    const Release a = {{"VOSK_Data/a.bin", MakeBytes(30000, 1)}, {"b.txt", "b of A"}, {"c.txt", "c"}};
    const Release b = {{"VOSK_Data/a.bin", MakeBytes(40000, 2)}, {"b.txt", "b of B"}, {"c.txt", "c"}};
    ServeGame("1_0_1", a);
    const pid_t pid = launcher->Start(launcher->Exe(), {});
    ASSERT_TRUE(AskForTheGameRoad(pid));
    ASSERT_TRUE(WaitFor([&] { return Installed("1_0_1", a); }));
    ServeGame("1_0_2", b);
    ASSERT_TRUE(AskForTheGameRoad(pid));
    ASSERT_TRUE(WaitFor([&] { return Installed("1_0_2", b); }));
    const fs::path snapshot = outside.Path() / "snapshot.img";
    ASSERT_TRUE(disk.Snapshot(snapshot));
    Quit(pid);

    EXPECT_EQ(LoopDisk::ReadFrom(snapshot, "/game/version_map.txt"), VersionMapText("1_0_2", b));
    for (const auto& [name, bytes] : b) EXPECT_TRUE(LoopDisk::ReadFrom(snapshot, "/game/" + name) == bytes) << name;
}

// A flush of the game folder that fails, out of room or with an I/O error, fails its step. That of the placed
// files fails the apply: the map of the release is not put in place. That of the map's own rename leaves the
// update unfinished (its tmp map and the list of applied files stay), and the next road finishes it.
TEST_F(LauncherFileSteps, AFailedFlushOfTheGameFolderLeavesTheUpdateUnfinished) {
    struct Case {
        const char* what;
        bool mapsOwn;  // the flush after the map's rename; otherwise one of the placed files' folders
        sweep::FaultAction action;
    };
    const Case cases[] = {
        {"a placed folder's flush out of room", false, sweep::FaultAction::Enospc},
        {"a placed folder's flush with an I/O error", false, sweep::FaultAction::Eio},
        {"the map's folder flush out of room", true, sweep::FaultAction::Enospc},
        {"the map's folder flush with an I/O error", true, sweep::FaultAction::Eio},
    };
    const Release release = {{"VOSK_Data/a.bin", MakeBytes(30000, 4)}, {"b.txt", "b"}};
    ServeGame("1_0_1", release);
    int runs = 0;
    // Each run installs into a game folder of its own.
    const auto install = [&](int64_t at, sweep::FaultAction action, const std::function<bool(pid_t)>& ended) {
        TempDir work;
        StoreGameFolder(outside.Path() / ("game" + std::to_string(++runs)));
        const fs::path watched = fs::canonical(game);
        sweep::FaultInjection injection({watched}, {}, work.Path(), at, action);
        const pid_t pid = launcher->Start(launcher->Exe(), {});
        EXPECT_TRUE(AskForTheGameRoad(pid));
        EXPECT_TRUE(WaitFor([&] { return ended(pid); }));
        return std::make_pair(pid, injection.Calls());
    };
    const auto [counted, calls] = install(0, sweep::FaultAction::None, [&](pid_t) { return Installed("1_0_1", release); });
    Quit(counted);
    const std::string map = (fs::canonical(game) / "version_map.txt").string();
    const auto promoted = std::find_if(calls.begin(), calls.end(),
                                       [&](const sweep::CountedCall& c) { return c.kind == "rename" && c.path == map; });
    ASSERT_NE(promoted, calls.end());
    const auto fsyncOfFolder = [&](const sweep::CountedCall& c) { return c.kind == "fsync" && fs::is_directory(c.path); };
    const auto placed = std::find_if(std::make_reverse_iterator(promoted), calls.rend(), fsyncOfFolder);
    const auto own = std::find_if(promoted, calls.end(), fsyncOfFolder);
    ASSERT_NE(placed, calls.rend()) << "the placed files' folders were not flushed";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mapsOwn && own == calls.end()) {
            ADD_FAILURE() << "the map's folder was not flushed after its rename";
            continue;
        }
        const fs::path applied = launcher->Path() / "update/apply_list.txt";
        const auto failed = [&](pid_t pid) { return c.mapsOwn ? fs::exists(applied) : ShowsABox(pid); };
        const pid_t pid = install(c.mapsOwn ? own->number : placed->number, c.action, failed).first;
        EXPECT_TRUE(fs::exists(game / "tmp_version_map.txt"));
        EXPECT_EQ(fs::exists(game / "version_map.txt"), c.mapsOwn);
        if (c.mapsOwn) {
            ASSERT_TRUE(AskForTheGameRoad(pid));
            EXPECT_TRUE(WaitFor([&] { return Installed("1_0_1", release) && !fs::exists(applied); }));
        }
        Quit(pid);
    }
}

// What stands where the launcher reads and writes its files: a FIFO, or a link to a folder of the player's
// outside its own, or the player's link inside the game folder.
struct Planted {
    const char* what;
    std::function<void(const fs::path& launcher, const fs::path& game, const fs::path& player)> plant;
    bool installs;  // the road ends with the release in place; otherwise in the error box
};

void PrintTo(const Planted& c, std::ostream* out) { *out << c.what; }

class PlantedFile : public LauncherFileSteps, public ::testing::WithParamInterface<Planted> {};

// The road never waits on a FIFO and never follows a link below the launcher's folder: it fails into the error
// box, the launcher ends at a termination, and the player's files outside are neither deleted nor written. A
// link the player made in the game folder is written through.
TEST_P(PlantedFile, NeitherWaitsNorReachesOutsideTheLaunchersFolder) {
    const Release release = {{"data/d1.bin", MakeBytes(20000, 3)}, {"data/d2.txt", "d2"}};
    ServeGame("1_0_1", release);
    const fs::path player = outside.Path() / "player";
    const std::string players = "the player's own d1";
    fs::create_directories(player);
    std::ofstream(player / "d1.bin", std::ios::binary) << players;
    GetParam().plant(launcher->Path(), game, player);

    const pid_t pid = launcher->Start(launcher->Exe(), {});
    EXPECT_TRUE(AskForTheGameRoad(pid)) << "no window answers";
    if (GetParam().installs) {
        EXPECT_TRUE(WaitFor([&] { return Installed("1_0_1", release); }));
    } else {
        EXPECT_TRUE(WaitFor([&] { return ShowsABox(pid); }));
    }
    Quit(pid);

    const std::vector<std::string> playersFiles = FilesBelow(player);
    if (GetParam().installs && fs::is_symlink(game / "data")) {
        EXPECT_TRUE(TempDir::Read(player / "d1.bin") == release[0].second);
        EXPECT_EQ(TempDir::Read(player / "d2.txt"), "d2");
        return;
    }
    EXPECT_EQ(playersFiles, std::vector<std::string>{"d1.bin"});
    EXPECT_EQ(TempDir::Read(player / "d1.bin"), players);
    EXPECT_EQ(fs::is_regular_file(game / "version_map.txt"), GetParam().installs);
}

const Planted kPlanted[] = {
    {"a FIFO where a download goes",
     [](const fs::path& launcher, const fs::path&, const fs::path&) {
         fs::create_directories(launcher / "update/data");
         ASSERT_EQ(::mkfifo((launcher / "update/data/d2.txt").c_str(), 0644), 0);
     },
     false},
    {"a FIFO as the game's map",
     [](const fs::path&, const fs::path& game, const fs::path&) {
         ASSERT_EQ(::mkfifo((game / "version_map.txt").c_str(), 0644), 0);
     },
     true},
    {"a link from the update folder to the player's folder",
     [](const fs::path& launcher, const fs::path&, const fs::path& player) {
         fs::create_directory_symlink(player, launcher / "update/data");
     },
     false},
    {"the player's link in the game folder",
     [](const fs::path&, const fs::path& game, const fs::path& player) {
         fs::create_directory_symlink(player, game / "data");
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Places, PlantedFile, ::testing::ValuesIn(kPlanted));

}  // namespace
}  // namespace test
