#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <json/json.h>

#include "core/launcher_data.h"
#include "kit/base/thread_manager.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_bytes.h"
#include "tests/update/apply_test_util.h"
#include "tests/update/road_fixture.h"
#include "tests/update/test_threads.h"
#include "util/json.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Release = std::vector<std::pair<std::string, std::string>>;

// The game road from the player's start to the running game, against nginx and the game's stand-in, with the
// launcher's own apply and idle states.
class GameRoadEndToEnd : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        RoadHandOver handOver;
        handOver.exception = [](const std::string& error, const std::string& detail) {
            ADD_FAILURE() << "the road failed: " << error << detail;
            return std::make_unique<HandOverState>(StateTypeException, Road::Game(), error, detail);
        };
        SetRoadHandOver(handOver);
        setenv("VOSK_STUB_RECORD", (records.Path() / "record.txt").c_str(), 1);
        stub = TempDir::Read(applytest::BuiltGameStub());
    }
    void TearDown() override {
        applytest::EndAll(gameDir / "VOSK.exe");
        unsetenv("VOSK_STUB_RECORD");
        RoadTest::TearDown();
        small.reset();
    }
    void ServeRelease(const std::string& version, const Release& files) {
        for (const auto& [name, bytes] : files) Serve("cdn/" + name, bytes);
        Serve("cdn/version_map.txt", VersionMapText(version, files));
        Json::Value reply(Json::objectValue);
        reply["DlcAddr"].append(CaseUrl("cdn"));
        reply["Others"] = "{}";
        Serve("gate/get/urls", JsonToCompactText(reply));
    }
    void StartThreads() {
        DownloadConfig config;
        config.gateUrls = {CaseUrl("gate")};
        config.trackUrl = "https://127.0.0.1:1/track";
        config.caFile = nginx->CaFile();
        config.connectTimeoutSeconds = 5;
        config.requestStallSeconds = 30;
        ASSERT_NO_FATAL_FAILURE(RoadTest::StartThreads(config));
    }
    // The player's start: a game run that starts the game when it is ready; waits for the game's start.
    std::string PlayAndWaitForTheGame() {
        EXPECT_TRUE(applytest::RunOn(kit::kThreadUi, [] { LauncherData::Instance().StartUpdate(true); }));
        std::string md5;
        EXPECT_TRUE(applytest::WaitFor([&] {
            std::string map = TempDir::Read(gameDir / "version_map.txt");
            if (map.empty()) return false;
            md5 = Md5Of(map);
            // The working folder is recorded after the arguments.
            const std::string record = Record();
            return record.find("arg 1 " + md5 + "\n") != std::string::npos &&
                   record.find("\ncwd ") != std::string::npos;
        })) << Record();
        return md5;
    }
    std::string Record() const { return TempDir::Read(records.Path() / "record.txt"); }
    // The files of the game folder beyond the release's own.
    std::vector<std::string> Extras(const Release& files) const {
        std::vector<std::string> extras;
        for (const std::string& name : FilesBelow(gameDir)) {
            bool listed = name == "version_map.txt" || name == "launcher.exe" ||
                          std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
            if (!listed) extras.push_back(name);
        }
        return extras;
    }
    void ExpectInstalled(const std::string& version, const Release& files) {
        for (const auto& [name, bytes] : files) {
            if (name == "launcher.exe") continue;
            EXPECT_TRUE(TempDir::Read(gameDir / name) == bytes) << name << " differs from the release";
            EXPECT_FALSE(fs::exists(launcherDir / "update" / name)) << name << " left in update";
        }
        EXPECT_EQ(TempDir::Read(gameDir / "version_map.txt"), VersionMapText(version, files));
        EXPECT_FALSE(fs::exists(gameDir / "tmp_version_map.txt"));
    }

    TempDir records;
    std::string stub;
    std::unique_ptr<SmallFileSystem> small;
};

TEST_F(GameRoadEndToEnd, InstallsStartsTheGameThenUpdatesIt) {
    const Release first = {
        {"VOSK.exe", stub},
        {"VOSK_Data/Resources/unity_default_resources", test::MakeBytes(70000, 1)},
        {"VOSK_Data/Managed/deep/er/x.dll", test::MakeBytes(5000, 2)},
        {"big.bin", test::MakeBytes(33 * 1024 * 1024 + 12345, 3)},
        {"a.txt", "alpha"},
        {"launcher.exe", "not the game's to apply"},
    };
    ServeRelease("1_0_1", first);
    folder.Write("launcher/save/gid.txt", "channel 7");
    fs::create_directories(gameDir);  // made by the install-folder dialog
    StartThreads();

    std::string md5 = PlayAndWaitForTheGame();
    std::string record = Record();
    EXPECT_NE(record.find("cwd " + gameDir.string() + "\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("arg 2 "), std::string::npos) << "the MD5 is the only argument";
    ExpectInstalled("1_0_1", first);
    EXPECT_EQ(TempDir::Read(gameDir / "VOSK_Data/Resources/unity default resources"), first[1].second);
    EXPECT_EQ(TempDir::Read(gameDir / "save/gid.txt"), "channel 7");
    EXPECT_FALSE(fs::exists(launcherDir / "save/gid.txt"));
    // The game's road neither fetches nor applies a launcher.exe.
    EXPECT_FALSE(fs::exists(gameDir / "launcher.exe"));
    EXPECT_FALSE(fs::exists(launcherDir / "update/launcher.exe"));
    for (const std::string& uri : CaseRequests()) EXPECT_EQ(uri.find("launcher.exe"), std::string::npos) << uri;
    EXPECT_EQ(Extras(first), (std::vector<std::string>{"VOSK_Data/Resources/unity default resources", "save/gid.txt"}));
    applytest::EndAll(gameDir / "VOSK.exe");

    // The next release changes a.txt and the big file, adds a nested file and drops x.dll.
    const Release second = {
        {"VOSK.exe", stub},
        {"VOSK_Data/Resources/unity_default_resources", test::MakeBytes(70000, 1)},
        {"big.bin", test::MakeBytes(33 * 1024 * 1024 + 999, 4)},
        {"a.txt", "alpha two"},
        {"new/dir/n.bin", test::MakeBytes(40000, 5)},
    };
    ServeRelease("1_0_2", second);
    fs::remove(records.Path() / "record.txt");
    std::string updated = PlayAndWaitForTheGame();
    EXPECT_NE(updated, md5);
    ExpectInstalled("1_0_2", second);
    // Nothing in the road deletes a file that the new map no longer lists.
    EXPECT_EQ(Extras(second),
              (std::vector<std::string>{"VOSK_Data/Managed/deep/er/x.dll",
                                        "VOSK_Data/Resources/unity default resources", "save/gid.txt"}));
    EXPECT_FALSE(fs::exists(launcherDir / "update/apply_list.txt"));
}

// An update to 1_0_2 was left unfinished (its small tmp map stays) and the server serves the installed 1_0_1
// again, its map padded to be the larger one; the game folder has room to copy the tmp map but not to write the
// served one. The player's Start ends in the error state, and the game is not started.
TEST_F(GameRoadEndToEnd, AServedMapThatCannotBeWrittenEndsInTheErrorStateWithoutTheGame) {
    small = std::make_unique<SmallFileSystem>(gameDir, static_cast<int>(stub.size() / 1024) + 512);
    if (!small->Mounted()) GTEST_SKIP() << small->Error();
    RoadHandOver handOver;
    handOver.exception = [](const std::string& error, const std::string& detail) {
        Recorder().SetHandOver({StateTypeException, kModeGame, error, detail});
        return std::make_unique<HandOverState>(StateTypeException, Road::Game(), error, detail);
    };
    SetRoadHandOver(handOver);
    const Release installed = {{"VOSK.exe", stub}, {"a.txt", "alpha"}};
    const std::string map = VersionMapText("1_0_1", installed) + std::string(64 * 1024, ' ');
    for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
    fs::permissions(gameDir / "VOSK.exe", fs::perms::owner_exec, fs::perm_options::add);
    folder.Write("game/version_map.txt", map);
    const std::string unfinished = VersionMapText("1_0_2", {{"VOSK.exe", stub}, {"a.txt", "alpha two"}});
    folder.Write("game/tmp_version_map.txt", unfinished);
    ServeRelease("1_0_1", installed);
    Serve("cdn/version_map.txt", map);
    ASSERT_TRUE(small->LeaveFree(16 * 1024));
    StartThreads();

    EXPECT_TRUE(applytest::RunOn(kit::kThreadUi, [] { LauncherData::Instance().StartUpdate(true); }));
    HandOverRecord record;
    ASSERT_TRUE(Recorder().WaitForHandOver(record)) << "no error state; the game's record: " << Record();
    EXPECT_EQ(record.error, "Write Failed:tmp_version_map.txt");
    EXPECT_TRUE(TempDir::Read(gameDir / "version_map.txt") == map);
    EXPECT_EQ(TempDir::Read(gameDir / "tmp_version_map.txt"), unfinished);
    EXPECT_EQ(TempDir::Read(gameDir / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(records.Path() / "record.txt")) << "the game was started";
}

// An apply of 1_0_2 failed after it moved b.bin; the server then published 1_0_2 again with other bytes for it.
TEST_F(GameRoadEndToEnd, AnAppliedFileOfARepublishedVersionIsFetchedAnew) {
    const Release first = {{"VOSK.exe", stub}, {"a.txt", "alpha"}};
    ServeRelease("1_0_1", first);
    fs::create_directories(gameDir);
    StartThreads();
    PlayAndWaitForTheGame();
    applytest::EndAll(gameDir / "VOSK.exe");

    const Release published = {{"VOSK.exe", stub}, {"a.txt", "alpha"}, {"b.bin", test::MakeBytes(9000, 1)}};
    folder.Write("game/b.bin", published[2].second);
    folder.Write("game/tmp_version_map.txt", VersionMapText("1_0_2", published));
    folder.Write("launcher/update/apply_list.txt", R"({"fileList": ["b.bin"], "version": "1_0_2"})");
    const Release republished = {{"VOSK.exe", stub}, {"a.txt", "alpha"}, {"b.bin", test::MakeBytes(9000, 2)}};
    ServeRelease("1_0_2", republished);
    fs::remove(records.Path() / "record.txt");
    PlayAndWaitForTheGame();
    ExpectInstalled("1_0_2", republished);
    const std::vector<std::string> requests = CaseRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/cdn/b.bin"), requests.end());
    EXPECT_FALSE(fs::exists(launcherDir / "update/apply_list.txt"));
}

}  // namespace
}  // namespace test
