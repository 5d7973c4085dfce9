// The real launcher installs and updates the game against nginx, with the game folder where the player's
// machine puts it: under a second name of the launcher's own update folder (another mount, another case), on a disk
// that fills up at the map's promotion, or in the middle of the check of an interrupted apply when the player quits.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/version_map.h"
#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/support/bind_mount.h"
#include "tests/support/case_folding_disk.h"
#include "tests/support/launcher_folder.h"
#include "tests/support/nginx_server.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"
#include "tests/update/launcher_against_nginx.h"
#include "tests/update/road_fixture.h"
#include "util/md5.h"

namespace test {
namespace {

namespace fs = std::filesystem;

class LauncherGameInstall : public LauncherAgainstNginx {
protected:
    void StoreGameFolder(const fs::path& game) const {
        launcher->Dir().Write("save/EnvConfig.json", "{\"gamePath\" : \"" + game.string() + "\"}");
    }
    // Requests of the game's files, its map left out.
    int GameFileRequests() const {
        int count = 0;
        for (const NginxRequest& request : nginx->AccessLog()) {
            count += request.uri.rfind("/game/", 0) == 0 && request.uri != "/game/version_map.txt";
        }
        return count;
    }
    // Starts the launcher and asks for the game's road (no game start) until the road shows; until the
    // launcher's own road has ended the request starts nothing. Without a local game version nothing else
    // fetches the game's map.
    pid_t StartTheGameRoad(const std::string& program, const std::function<bool(pid_t)>& started = {}) {
        const int before = Requests("/game/version_map.txt");
        const pid_t pid = launcher->Start(program, {});
        EXPECT_TRUE(RepeatUntil(
            [] {
                RunWindowMessage({"Launcher", "2026", "1", "0"});
            },
            [&] { return started ? started(pid) : Requests("/game/version_map.txt") > before; }));
        return pid;
    }
    static void ExpectInstalled(const fs::path& game, const std::string& version, const Release& files) {
        for (const auto& [name, bytes] : files) EXPECT_TRUE(TempDir::Read(game / name) == bytes) << name;
        EXPECT_EQ(TempDir::Read(game / "version_map.txt"), VersionMapText(version, files));
        EXPECT_FALSE(fs::exists(game / "tmp_version_map.txt"));
    }

    TempDir outside;  // second names and small disks, unmounted before it goes
};

struct SecondNameCase {
    std::string name;
    bool runFromLauncherView;  // started through a bind mount of its folder, the real update folder stored
};

void PrintTo(const SecondNameCase& c, std::ostream* out) { *out << c.name; }

class SecondNameOfUpdate : public LauncherGameInstall, public ::testing::WithParamInterface<SecondNameCase> {};

// The update folder under a second name is the launcher's own: the stored folder is refused, the game goes into
// the default folder, and nothing the road places is deleted by a move onto itself.
TEST_P(SecondNameOfUpdate, IsRefusedAsTheGameFolder) {
    const SecondNameCase& c = GetParam();
    BindMount updateView(launcher->Path() / "update", outside.Path() / "update_view");
    BindMount launcherView(launcher->Path(), outside.Path() / "launcher_view");
    if (!updateView.Mounted() || !launcherView.Mounted()) GTEST_SKIP() << updateView.Error() << launcherView.Error();
    const Release release = {{"VOSK_Data/a.bin", MakeBytes(70000, 1)}, {"b.txt", "bravo"}};
    ServeGame("1_0_1", release);
    StoreGameFolder(c.runFromLauncherView ? fs::canonical(launcher->Path()) / "update" : updateView.Path());
    const std::string program =
        c.runFromLauncherView ? (launcherView.Path() / "launcher.exe").string() : launcher->Exe();

    const fs::path defaultGame = launcher->Path() / "Varneth Game";
    fs::create_directories(defaultGame);  // made by the install-folder dialog
    const pid_t pid = StartTheGameRoad(program);
    EXPECT_TRUE(WaitFor([&] {
        return fs::exists(defaultGame / "version_map.txt") || fs::exists(launcher->Path() / "update/version_map.txt");
    }));
    Quit(pid);
    ExpectInstalled(defaultGame, "1_0_1", release);
    EXPECT_FALSE(fs::exists(launcher->Path() / "update/version_map.txt"));
    for (const auto& [name, bytes] : release) EXPECT_FALSE(fs::exists(launcher->Path() / "update" / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Mounts, SecondNameOfUpdate,
                         ::testing::Values(SecondNameCase{"BindMountOfUpdate", false},
                                           SecondNameCase{"RealUpdateFromABindMountOfTheLauncher", true}),
                         [](const ::testing::TestParamInfo<SecondNameCase>& info) { return info.param.name; });

// On a case-folding disk (exFAT through FUSE) UPDATE opens the launcher's update folder under an inode number of
// its own: stored as the game folder, it is refused all the same, and the game goes into the default folder.
TEST_F(LauncherGameInstall, TheUpdateFolderInAnotherCaseOnACaseFoldingDiskIsRefused) {
    CaseFoldingDisk disk(outside.Path() / "exfat", 320);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Error();
    const fs::path folder = disk.Path() / "launcher";
    fs::create_directories(folder / "update");
    fs::copy_file(launcher->Exe(), folder / "launcher.exe");
    fs::copy(launcher->Path() / "save", folder / "save", fs::copy_options::recursive);
    fs::copy_file(launcher->Path() / "cacert.pem", folder / "cacert.pem");
    std::ofstream(folder / "save/EnvConfig.json") << "{\"gamePath\" : \"" + (folder / "UPDATE").string() + "\"}";
    const Release release = {{"VOSK_Data/g1.bin", MakeBytes(70000, 1)}, {"b.txt", "bravo"}};
    ServeGame("1_0_1", release);
    const fs::path defaultGame = folder / "Varneth Game";
    fs::create_directories(defaultGame);

    const pid_t pid = StartTheGameRoad((folder / "launcher.exe").string());
    EXPECT_TRUE(WaitFor(
        [&] { return fs::exists(defaultGame / "version_map.txt") || fs::exists(folder / "update/version_map.txt"); }));
    Quit(pid);
    ExpectInstalled(defaultGame, "1_0_1", release);
    EXPECT_FALSE(fs::exists(folder / "update/version_map.txt"));
    for (const auto& [name, bytes] : release) EXPECT_FALSE(fs::exists(folder / "update" / name)) << name;
}

// A game map whose version is 10 kB of text is refused before anything is fetched or promoted: no gate request
// of the next start carries it (nginx answers such a request with 414), so the next release reaches the player.
TEST_F(LauncherGameInstall, AMapWhoseVersionIsNotAVersionTextIsNeverPromoted) {
    const fs::path game = outside.Path() / "game";
    fs::create_directories(game);
    StoreGameFolder(game);
    const Release release = {{"g1.bin", MakeBytes(5000, 3)}};
    ServeGame(std::string(10240, 'v'), release);

    const pid_t first = StartTheGameRoad(launcher->Exe());
    // The road ends in its error box, or, taking the map, in the map's promotion.
    EXPECT_TRUE(WaitFor([&] {
        return platform::IsWindowVisible(platform::FindWindowByClass("MsgBox")) || fs::exists(game / "version_map.txt");
    }));
    Quit(first);
    EXPECT_FALSE(fs::exists(game / "version_map.txt"));
    EXPECT_FALSE(fs::exists(game / "tmp_version_map.txt"));
    ServeGame("1_0_2", release);
    const pid_t pid = StartTheGameRoad(launcher->Exe());
    EXPECT_TRUE(WaitFor([&] { return TempDir::Read(game / "version_map.txt") == VersionMapText("1_0_2", release); }));
    Quit(pid);
    ExpectInstalled(game, "1_0_2", release);
    EXPECT_EQ(GameFileRequests(), 1);
    for (const NginxRequest& request : nginx->AccessLog()) {
        EXPECT_LT(request.uri.size(), 200u) << request.uri.substr(0, 60);
        EXPECT_NE(request.status, 414) << request.uri.substr(0, 60);
    }
}

// The game disk has room for the files but not for the map's copy: the install stands without its map and
// apply_list.txt names the files. The next start with room makes the install whole without fetching them again.
TEST_F(LauncherGameInstall, AFullGameDiskAtTheMapsPromotionIsHealedByTheNextStartWithoutRefetching) {
    SmallFileSystem disk(outside.Path() / "disk", 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Error();
    const fs::path game = outside.Path() / "disk/game";
    fs::create_directories(game);
    const Release release = {{"VOSK_Data/a.bin", MakeBytes(10000, 1)}, {"b.bin", MakeBytes(20000, 2)}, {"c.txt", "c"}};
    ServeGame("1_0_1", release);
    StoreGameFolder(game);
    // Pages: the tmp map's one and the files' 3 + 5 + 1; the map's copy finds none left.
    ASSERT_TRUE(disk.LeaveFree(10 * 4096));

    pid_t pid = StartTheGameRoad(launcher->Exe());
    const fs::path applyList = launcher->Path() / "update/apply_list.txt";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(applyList) || fs::exists(game / "version_map.txt"); }));
    Quit(pid);
    ASSERT_FALSE(fs::exists(game / "version_map.txt")) << "the disk had room for the map";
    for (const auto& [name, bytes] : release) EXPECT_TRUE(TempDir::Read(game / name) == bytes) << name;
    EXPECT_EQ(TempDir::Read(game / "tmp_version_map.txt"), VersionMapText("1_0_1", release));
    FileList applied;
    ASSERT_TRUE(ReadFileList(applyList.string(), applied));
    EXPECT_EQ(applied.version, "1_0_1");
    EXPECT_EQ(applied.fileList, (std::vector<std::string>{"VOSK_Data/a.bin", "b.bin", "c.txt"}));
    const int fetched = GameFileRequests();
    EXPECT_EQ(fetched, 3);

    fs::remove(outside.Path() / "disk/filler.bin");
    pid = StartTheGameRoad(launcher->Exe());
    EXPECT_TRUE(WaitFor([&] { return fs::exists(game / "version_map.txt"); }));
    Quit(pid);
    ExpectInstalled(game, "1_0_1", release);
    EXPECT_FALSE(fs::exists(applyList));
    EXPECT_EQ(GameFileRequests(), fetched);
}

// Whether the process holds the file open.
bool HoldsOpen(pid_t pid, const fs::path& file) {
    std::error_code error;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        if (fs::read_symlink(it->path(), linkError) == file) return true;
    }
    return false;
}

// Whether the process holds a file below the folder open.
bool HoldsOpenBelow(pid_t pid, const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    std::error_code error;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        if (fs::read_symlink(it->path(), linkError).string().rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// An interrupted apply of 1_0_1 left every file in place, its list and the 1_0_0 map. The player quits while the
// next start checks the listed files: the launcher ends with the check unfinished (the old map stays), and the
// start after that finishes it without fetching a file.
TEST_F(LauncherGameInstall, AQuitDuringTheCheckOfAnInterruptedApplyEndsTheLauncherBeforeTheCheckDoes) {
    constexpr int kFiles = 12;
    constexpr int64_t kFileBytes = int64_t{192} << 20;
    const fs::path game = outside.Path() / "game";
    fs::create_directories(game);
    // Sparse files of zeros: large to hash, nothing to store.
    server.Write("zeros.bin", "");
    fs::resize_file(server.Path() / "zeros.bin", kFileBytes);
    std::string md5;
    int64_t size = 0;
    ASSERT_TRUE(FileMd5((server.Path() / "zeros.bin").string(), md5, size));
    std::string newMap = "{\n";
    std::string oldMap = "{\n";
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "data/part" + std::to_string(10 + i) + ".bin";
        fs::create_directories((game / name).parent_path());
        fs::create_hard_link(server.Path() / "zeros.bin", game / name);
        newMap += "\t\"" + name + "\" : {\"md5\" : \"" + md5 + "\", \"size\" : " + std::to_string(kFileBytes) + "},\n";
        oldMap += "\t\"" + name + "\" : {\"md5\" : \"" + Md5Of(name) + "\", \"size\" : 4},\n";
        list += std::string(list.empty() ? "" : ", ") + "\"" + name + "\"";
    }
    newMap += "\t\"version\" : {\"md5\" : \"1_0_1\", \"size\" : 0}\n}\n";
    oldMap += "\t\"version\" : {\"md5\" : \"1_0_0\", \"size\" : 0}\n}\n";
    server.Write("www/game/version_map.txt", newMap);
    outside.Write("game/version_map.txt", oldMap);
    launcher->Dir().Write("update/apply_list.txt", "{\"fileList\" : [" + list + "], \"version\" : \"1_0_1\"}");
    StoreGameFolder(game);

    // The idle state's poll fetches the game's map too: the road shows by the check's first open file.
    pid_t pid = StartTheGameRoad(launcher->Exe(), [&](pid_t p) { return HoldsOpen(p, game / "data/part10.bin"); });
    Quit(pid);
    EXPECT_EQ(TempDir::Read(game / "version_map.txt"), oldMap) << "the check ran to its end before the quit";

    pid = StartTheGameRoad(launcher->Exe(), [&](pid_t p) {
        return HoldsOpen(p, game / "data/part10.bin") || TempDir::Read(game / "version_map.txt") == newMap;
    });
    EXPECT_TRUE(WaitFor([&] { return TempDir::Read(game / "version_map.txt") == newMap; }));
    Quit(pid);
    EXPECT_FALSE(fs::exists(launcher->Path() / "update/apply_list.txt"));
    EXPECT_EQ(GameFileRequests(), 0);
}

// The player quits while the launcher checks a game folder that has no map: the launcher ends at once, the check
// unfinished, instead of after the check (which takes far longer than the wait for the end).
TEST_F(LauncherGameInstall, AQuitDuringTheCheckOfAGameFolderWithoutItsMapEndsTheLauncher) {
    const fs::path game = outside.Path() / "game";
    fs::create_directories(game / "data");
    // Sparse files of zeros: large to hash, nothing to store.
    server.Write("zeros.bin", "");
    fs::resize_file(server.Path() / "zeros.bin", int64_t{3} << 29);
    for (int i = 0; i < 96; ++i) {
        fs::create_hard_link(server.Path() / "zeros.bin", game / ("data/part" + std::to_string(i) + ".bin"));
    }
    ServeGame("1_0_1", {});
    StoreGameFolder(game);
    const pid_t pid = StartTheGameRoad(launcher->Exe(), [&](pid_t p) { return HoldsOpenBelow(p, game / "data"); });
    Quit(pid);
    EXPECT_FALSE(fs::exists(game / "version_map.txt"));
}

}  // namespace
}  // namespace test
