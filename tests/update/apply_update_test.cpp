#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "core/version_map.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/bind_mount.h"
#include "tests/update/apply_test_util.h"
#include "update/apply_update_state.h"
#include "update/road_handover.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using applytest::ReadFile;

struct HandOver {
    int type = -1;
    std::string error;
    std::string detail;
    bool reloaded = false;
};

HandOver& LastHandOver() {
    static HandOver last;
    return last;
}

// A launcher folder as the current folder, a game folder beside it, and hand-overs that only record.
class ApplyUpdate : public test::FreshLauncherTest {
protected:
    void SetUp() override {
        FreshLauncherTest::SetUp();
        previous_ = fs::current_path();
        fs::create_directories(dir_.Path() / "launcher/update");
        fs::create_directories(dir_.Path() / "game");
        fs::current_path(dir_.Path() / "launcher");
        LastHandOver() = {};
        RoadHandOver handOver;
        handOver.enterGame = [] {
            LastHandOver().type = StateTypeEnterGame;
            return std::make_unique<HandOverState>(StateTypeEnterGame, Road::Game());
        };
        handOver.exception = [](const std::string& error, const std::string& detail) {
            LastHandOver() = {StateTypeException, error, detail, false};
            return std::make_unique<HandOverState>(StateTypeException, Road::Game(), error, detail);
        };
        handOver.reloadResources = [](std::function<void()>) { LastHandOver().reloaded = true; };
        SetRoadHandOver(handOver);
        LauncherData& data = Data();
        data.SetGameFolder(Game().string());
        data.SetRemoteGameVersion("1_0_6");
        data.promptLauncherRestart = false;
    }
    void TearDown() override {
        Data().currentState.reset();
        Data().ReleaseRetiredStates();
        SetRoadHandOver(RoadHandOver{});
        fs::current_path(previous_);
    }
    static LauncherData& Data() { return LauncherData::Instance(); }
    fs::path Launcher() const { return dir_.Path() / "launcher"; }
    fs::path Game() const { return dir_.Path() / "game"; }
    // Downloads waiting in update, listed in the road's map of files to update.
    void Downloaded(const char* key, const std::vector<std::string>& names) {
        VersionMap& map = Data().ResetVersionMap(key);
        for (const std::string& name : names) {
            dir_.Write("launcher/update/" + name, "new " + name);
            map[name] = FileEntry{"0123456789abcdef0123456789abcdef", 4};
        }
    }
    std::vector<std::string> List(const std::string& name) const {
        std::vector<std::string> list;
        ReadJsonStringList((Launcher() / "update" / name).string(), list);
        return list;
    }
    // Enters the state as the current one and runs one tick.
    State& Run(int mode) {
        Data().ChangeState(Road::OfMode(mode).MakeApply());
        State* state = Data().currentState.get();
        state->OnUpdate();
        return *state;
    }

    test::TempDir dir_;
    fs::path previous_;
};

TEST_F(ApplyUpdate, LauncherRoadCopiesWhatItCanAndLeavesTheRestForTheSecondStage) {
    Downloaded(kUpdateLauncherVersion,
               {"launcher.exe", "cef/libcef.so", "LomaN.ttf", "fonts.ttf.txt", "resources.zip", "data/a.txt"});
    // Left by an earlier update of this run: one file still waits, one is gone, and one the new map no longer names.
    dir_.Write("launcher/update/cef/old.pak", "old pak");
    dir_.Write("launcher/update/cef/dropped.pak", "dropped pak");
    Data().ResetVersionMap(kRemoteLauncherVersion)["cef/old.pak"] = FileEntry{"0123456789abcdef0123456789abcdef", 7};
    ASSERT_TRUE(WriteJsonStringList((Launcher() / "update/cef_update.txt").string(),
                                    {"cef/old.pak", "cef/gone.pak", "cef/dropped.pak"}));
    dir_.Write("launcher/tmp_launcher_version_map.txt", "{\"version\" : {\"md5\" : \"2_0_1\", \"size\" : 0}}");

    State& state = Run(kModeLauncher);
    EXPECT_EQ(state.result, 0) << "waits for the skin reload";
    EXPECT_TRUE(LastHandOver().reloaded);

    for (const char* name : {"fonts.ttf.txt", "resources.zip", "data/a.txt"}) {
        EXPECT_EQ(ReadFile(Launcher() / name), std::string("new ") + name);
        EXPECT_FALSE(fs::exists(Launcher() / "update" / name)) << name;
    }
    for (const char* name : {"launcher.exe", "cef/libcef.so", "LomaN.ttf"}) {
        EXPECT_TRUE(fs::exists(Launcher() / "update" / name)) << name;
        EXPECT_FALSE(fs::exists(Launcher() / name)) << name;
    }
    EXPECT_EQ(List("cef_update.txt"), (std::vector<std::string>{"cef/old.pak", "cef/libcef.so"}));
    EXPECT_EQ(List("font_update.txt"), std::vector<std::string>{"LomaN.ttf"});
    EXPECT_EQ(ReadFile(Launcher() / "launcher_version_map.txt"), "{\"version\" : {\"md5\" : \"2_0_1\", \"size\" : 0}}");
    EXPECT_FALSE(fs::exists(Launcher() / "tmp_launcher_version_map.txt"));
    EXPECT_TRUE(Data().promptLauncherRestart);
    EXPECT_TRUE(Data().pendingWork.Flags().cefFiles);
    EXPECT_TRUE(Data().pendingWork.Flags().fonts);
    const SharedFields shared = Data().Snapshot();
    EXPECT_TRUE(Data().pendingWork.Flags().launcherExe);
    EXPECT_EQ(shared.resourcesChanged, 1);
    EXPECT_EQ(shared.launcherVersion, "2_0_1");
}

TEST_F(ApplyUpdate, LauncherRoadWithOnlyANewExecutableWritesNoList) {
    Downloaded(kUpdateLauncherVersion, {"launcher.exe"});
    dir_.Write("launcher/tmp_launcher_version_map.txt", "{}");
    Run(kModeLauncher);
    EXPECT_EQ(LastHandOver().type, StateTypeEnterGame);
    EXPECT_FALSE(fs::exists(Launcher() / "update/cef_update.txt"));
    EXPECT_FALSE(fs::exists(Launcher() / "update/font_update.txt"));
    EXPECT_FALSE(fs::exists(Launcher() / "tmp_launcher_version_map.txt"));
    EXPECT_FALSE(Data().pendingWork.Flags().cefFiles);
    EXPECT_TRUE(Data().pendingWork.Flags().launcherExe);
}

// A folder stands where the runtime's pending list goes: no list would ever put the runtime in place, so the
// new map, which names it, is not promoted.
TEST_F(ApplyUpdate, LauncherRoadWhosePendingListCannotBeWrittenKeepsTheTmpMap) {
    Downloaded(kUpdateLauncherVersion, {"cef/libcef.so", "data/a.txt"});
    fs::create_directories(Launcher() / "update/cef_update.txt/taken");
    dir_.Write("launcher/tmp_launcher_version_map.txt", "{}");
    State& state = Run(kModeLauncher);
    EXPECT_EQ(state.error, "Apply Failed");
    EXPECT_EQ(state.detail, " cef_update.txt");
    EXPECT_EQ(LastHandOver().type, StateTypeEnterGame);
    EXPECT_TRUE(fs::exists(Launcher() / "tmp_launcher_version_map.txt"));
    EXPECT_FALSE(fs::exists(Launcher() / "launcher_version_map.txt"));
    EXPECT_TRUE(fs::exists(Launcher() / "update/cef/libcef.so"));
}

// A file of the update fails: the map stays, and the lists still name exactly the earlier files that wait in update
// (the exit puts them in place), neither the gone ones nor this update's.
TEST_F(ApplyUpdate, LauncherRoadFailureKeepsTheTmpMapAndTheWaitingFilesListed) {
    Downloaded(kUpdateLauncherVersion, {"a.txt", "blocked.txt", "cef/x.so", "LomaN.ttf"});
    fs::create_directories(Launcher() / "blocked.txt/inside");
    dir_.Write("launcher/update/cef/old.pak", "old pak");
    dir_.Write("launcher/update/LomaB.ttf", "old font");
    ASSERT_TRUE(WriteJsonStringList((Launcher() / "update/cef_update.txt").string(), {"cef/old.pak", "cef/gone.pak"}));
    ASSERT_TRUE(WriteJsonStringList((Launcher() / "update/font_update.txt").string(), {"gone.ttf", "LomaB.ttf"}));
    dir_.Write("launcher/tmp_launcher_version_map.txt", "{}");
    State& state = Run(kModeLauncher);
    EXPECT_EQ(state.error, "Apply Failed");
    EXPECT_EQ(state.detail, " blocked.txt");
    EXPECT_EQ(LastHandOver().type, StateTypeEnterGame);
    EXPECT_TRUE(fs::exists(Launcher() / "tmp_launcher_version_map.txt"));
    EXPECT_EQ(List("cef_update.txt"), std::vector<std::string>{"cef/old.pak"});
    EXPECT_EQ(List("font_update.txt"), std::vector<std::string>{"LomaB.ttf"});
    EXPECT_TRUE(Data().pendingWork.Flags().cefFiles);
    EXPECT_TRUE(Data().pendingWork.Flags().fonts);
}

// One rule for what a launcher apply leaves to the exit: one that fails (a folder of the player's where a file goes,
// a pending list that cannot be written) offers nothing of its update, neither the new executable nor the restart,
// and what waited before still waits; only a whole apply offers them.
TEST_F(ApplyUpdate, OnlyAWholeLauncherApplyOffersWhatItLeavesForTheExit) {
    struct Row {
        const char* what;
        const char* inTheWay;
        bool applied;
    };
    const Row rows[] = {{"a whole apply", nullptr, true},
                        {"a file in the way", "blocked.txt", false},
                        {"a list in the way", "update/font_update.txt", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The launcher folder is the current folder: only what it holds goes.
        for (const fs::directory_entry& entry : fs::directory_iterator(Launcher())) fs::remove_all(entry.path());
        Downloaded(kUpdateLauncherVersion, {"launcher.exe", "cef/libcef.so", "LomaN.ttf", "blocked.txt"});
        if (row.inTheWay) fs::create_directories(Launcher() / row.inTheWay / "taken");
        // A runtime file of an earlier update waits.
        dir_.Write("launcher/update/cef/old.pak", "old pak");
        ASSERT_TRUE(WriteJsonStringList((Launcher() / "update/cef_update.txt").string(), {"cef/old.pak"}));
        dir_.Write("launcher/tmp_launcher_version_map.txt", "{}");
        Data().pendingWork.Set({});
        Data().promptLauncherRestart = false;

        EXPECT_EQ(Run(kModeLauncher).result < 0, !row.applied);
        const PendingFlags offered = row.applied ? PendingFlags{true, true, true} : PendingFlags{false, true, false};
        EXPECT_EQ(Data().pendingWork.Flags(), offered);
        EXPECT_EQ(Data().promptLauncherRestart, row.applied);
        Data().currentState.reset();
        Data().ReleaseRetiredStates();
    }
}

TEST_F(ApplyUpdate, GameRoadMovesEveryFileButTheLauncherAndPromotesTheMap) {
    Downloaded(kUpdateGameVersion,
               {"a.bin", "deep/er/b.bin", "launcher.exe", "VOSK_Data/Resources/unity_default_resources"});
    dir_.Write("game/tmp_version_map.txt", "{\"version\" : {\"md5\" : \"1_0_6\", \"size\" : 0}}");
    FileList stale{"1_0_5", {"old.bin"}};
    ASSERT_TRUE(WriteFileList((Launcher() / "update/apply_list.txt").string(), stale));

    Run(kModeGame);
    EXPECT_EQ(LastHandOver().type, StateTypeEnterGame);
    for (const char* name : {"a.bin", "deep/er/b.bin", "VOSK_Data/Resources/unity_default_resources"}) {
        EXPECT_EQ(ReadFile(Game() / name), std::string("new ") + name);
        EXPECT_FALSE(fs::exists(Launcher() / "update" / name)) << name;
    }
    EXPECT_EQ(ReadFile(Game() / "VOSK_Data/Resources/unity default resources"),
              "new VOSK_Data/Resources/unity_default_resources");
    EXPECT_FALSE(fs::exists(Game() / "launcher.exe"));
    EXPECT_TRUE(fs::exists(Launcher() / "update/launcher.exe"));
    EXPECT_EQ(ReadFile(Game() / "version_map.txt"), "{\"version\" : {\"md5\" : \"1_0_6\", \"size\" : 0}}");
    EXPECT_FALSE(fs::exists(Game() / "tmp_version_map.txt"));
    EXPECT_FALSE(fs::exists(Launcher() / "update/apply_list.txt"));
    EXPECT_EQ(Data().Snapshot().localGameVersion, "1_0_6");
}

// A game folder that is the update folder under a second name: each move would go onto its own source, whose
// copy's delete takes the file just placed. Every move is refused, the downloads stay and no map is promoted.
TEST_F(ApplyUpdate, GameRoadIntoASecondNameOfTheUpdateFolderKeepsEveryDownload) {
    test::TempDir outside;
    test::BindMount updateView(Launcher() / "update", outside.Path() / "update_view");
    test::BindMount launcherView(Launcher(), outside.Path() / "launcher_view");
    if (!updateView.Mounted() || !launcherView.Mounted()) GTEST_SKIP() << updateView.Error() << launcherView.Error();
    for (const fs::path& game : {updateView.Path(), launcherView.Path() / "update"}) {
        SCOPED_TRACE(game.string());
        Data().currentState.reset();
        Downloaded(kUpdateGameVersion, {"a.bin", "deep/b.bin"});
        dir_.Write("launcher/update/tmp_version_map.txt", "{\"version\" : {\"md5\" : \"1_0_6\", \"size\" : 0}}");
        Data().SetGameFolder(game.string());
        Run(kModeGame);
        EXPECT_EQ(LastHandOver().type, StateTypeException);
        EXPECT_EQ(LastHandOver().detail, " a.bin deep/b.bin");
        for (const char* name : {"a.bin", "deep/b.bin"}) {
            EXPECT_EQ(ReadFile(Launcher() / "update" / name), std::string("new ") + name);
        }
        EXPECT_FALSE(fs::exists(Launcher() / "update/version_map.txt"));
        EXPECT_FALSE(fs::exists(Launcher() / "update/apply_list.txt"));
    }
}

TEST_F(ApplyUpdate, GameRoadFailuresKeepTheAppliedNamesOfTheVersion) {
    Downloaded(kUpdateGameVersion, {"a.bin", "b.bin"});
    Data().versionMaps[kUpdateGameVersion]["missing.bin"] = FileEntry{"0123456789abcdef0123456789abcdef", 4};
    dir_.Write("game/tmp_version_map.txt", "{}");
    Run(kModeGame);
    EXPECT_EQ(LastHandOver().type, StateTypeException);
    EXPECT_EQ(LastHandOver().error, "Apply Failed");
    EXPECT_EQ(LastHandOver().detail, " missing.bin");
    FileList applied;
    ASSERT_TRUE(ReadFileList((Launcher() / "update/apply_list.txt").string(), applied));
    EXPECT_EQ(applied.version, "1_0_6");
    EXPECT_EQ(applied.fileList, (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_TRUE(fs::exists(Game() / "tmp_version_map.txt"));

    // A second try of the same version adds its names to the list.
    Data().currentState.reset();
    Downloaded(kUpdateGameVersion, {"c.bin"});
    Data().versionMaps[kUpdateGameVersion]["missing.bin"] = FileEntry{"0123456789abcdef0123456789abcdef", 4};
    Run(kModeGame);
    FileList again;
    ASSERT_TRUE(ReadFileList((Launcher() / "update/apply_list.txt").string(), again));
    EXPECT_EQ(again.fileList, (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
}

// The resources' copy under the name with blanks cannot be made (a folder of the player's stands there): the file
// itself is in place, but the list must not call it applied, or the next road would skip it and never make the
// copy. A list of the same version that named it already lets it go too, and one left naming nothing goes.
TEST_F(ApplyUpdate, GameRoadWhoseResourcesCopyFailsDoesNotListTheResourcesAsApplied) {
    const std::string resources = "VOSK_Data/Resources/unity_default_resources";
    struct Row {
        std::vector<std::string> listedBefore;
        std::vector<std::string> downloaded;
        std::vector<std::string> listedAfter;
    };
    const Row rows[] = {
        {{}, {"a.bin", resources}, {"a.bin"}},
        {{resources}, {"a.bin", resources}, {"a.bin"}},
        {{resources}, {resources}, {}},
    };
    dir_.Write("game/VOSK_Data/Resources/unity default resources/mine.txt", "the player's");
    dir_.Write("game/tmp_version_map.txt", "{}");
    const fs::path listPath = Launcher() / "update/apply_list.txt";
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.listedBefore) + " " + testing::PrintToString(row.downloaded));
        Data().currentState.reset();
        fs::remove(listPath);
        if (!row.listedBefore.empty()) {
            ASSERT_TRUE(WriteFileList(listPath.string(), {"1_0_6", row.listedBefore}));
        }
        Downloaded(kUpdateGameVersion, row.downloaded);
        Run(kModeGame);
        EXPECT_EQ(LastHandOver().type, StateTypeException);
        EXPECT_EQ(LastHandOver().detail, " " + resources);
        EXPECT_EQ(ReadFile(Game() / resources), "new " + resources);
        FileList applied;
        EXPECT_EQ(ReadFileList(listPath.string(), applied), !row.listedAfter.empty());
        EXPECT_EQ(applied.fileList, row.listedAfter);
        EXPECT_TRUE(fs::exists(Game() / "tmp_version_map.txt"));
    }
}

}  // namespace
