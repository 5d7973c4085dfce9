/*
 * Tests how a LauncherData loads and saves its files in the current folder's save folder, refuses
 * a stored game folder inside the launcher's own update or save folders, applies changed settings,
 * writes autostart entries and reads version maps. Each case runs with a fresh temporary folder as
 * the current directory, and environment variables point the runtime, registry and autostart
 * locations into that folder, so each file and registry value a case writes belongs to that case.
 * Cases build their own LauncherData objects rather than using the shared instance. ApplySettings
 * is checked through the SettingsChange it returns, the saved EnvConfig.json, the registry store
 * and the worker's telemetry queue.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "download/download_manager.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/bind_mount.h"
#include "tests/support/temp_dir.h"
#include "tests/update/test_threads.h"
#include "util/json.h"
#include "util/registry.h"

namespace {

// Runs each case inside a fresh launcher folder (the current folder) with its own registry store.
class LauncherDataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous working directory is kept so TearDown can restore it; the current path is
        // process-wide and would otherwise stay pointed at this case's folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
        setenv("LAUNCHER_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        setenv("LAUNCHER_REGISTRY_FILE", (dir_ / "runtime/registry.txt").c_str(), 1);
        setenv("LAUNCHER_AUTOSTART_DIR", (dir_ / "autostart").c_str(), 1);
        // Only the save folder is created, with no files in it, which is why the first loads of a
        // case return false.
        std::filesystem::create_directories(dir_.Path() / "save");
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    std::string SavedEnvConfig() const { return test::TempDir::Read(dir_.Path() / "save/EnvConfig.json"); }

    test::TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(LauncherDataFiles, LoadAndSaveUseTheSaveFolder) {
    LauncherData data;
    // With no files yet, both loads return false and the object keeps its defaults.
    EXPECT_FALSE(data.LoadEnvConfig());
    EXPECT_FALSE(data.LoadInstallLog());
    data.SetGameFolder("/games/v");
    data.SaveEnvConfig();
    data.installLog.firstInstall = false;
    data.SaveInstallLog();

    // A second object reads back what the first one saved, which proves the round trip through the
    // files.
    LauncherData again;
    ASSERT_TRUE(again.LoadEnvConfig());
    ASSERT_TRUE(again.LoadInstallLog());
    EXPECT_EQ(again.Snapshot().envConfig.gamePath, "/games/v");
    EXPECT_FALSE(again.installLog.firstInstall);

    // setting.json is read into serverConfig; LoadSettingJson's result is not checked here.
    dir_.Write("save/setting.json", R"({"GateURLs": ["https://g1/", "https://g2/"], "QaGate": true})");
    again.LoadSettingJson();
    EXPECT_EQ(again.serverConfig.GateURLs.size(), 2u);
    EXPECT_TRUE(again.serverConfig.QaGate);

    // The channel is read from save/gid.txt under the game folder, not under the launcher folder.
    dir_.Write("games/v/save/gid.txt", "77");
    again.SetGameFolder(dir_ / "games/v");
    again.LoadChannel();
    EXPECT_EQ(again.channel, "77");
}

// The engine fetches into the update folder and deletes what it finds there under another MD5: a stored game
// folder there, or in the save folder, is not taken, however it is spelled or mounted: under a bind mount of
// update, or the real update folder while the launcher runs from a bind mount of its own folder.
TEST_F(LauncherDataFiles, AStoredGameFolderInsideTheLaunchersOwnFoldersIsNotTaken) {
    std::filesystem::create_directories(dir_.Path() / "update/predownload");
    std::filesystem::create_symlink(dir_.Path() / "update", dir_.Path() / "linked");
    test::TempDir outside;
    test::BindMount updateView(dir_.Path() / "update", outside.Path() / "update_view");
    test::BindMount launcherView(dir_.Path(), outside.Path() / "launcher_view");
    // Bind mounts can fail when the test run lacks the privileges for them. In that case the test
    // is skipped and reports both errors instead of failing.
    if (!updateView.Mounted() || !launcherView.Mounted()) GTEST_SKIP() << updateView.Error() << launcherView.Error();
    // canonical gives the resolved spelling of the launcher folder, which the stored paths below
    // start from.
    const std::string root = std::filesystem::canonical(dir_.Path()).string();
    const std::string view = outside.Path().string();
    struct Case {
        std::string stored;
        bool fromLauncherView;  // the launcher's folder is the current folder under its second name
        bool taken;
    };
    // Refused spellings include a trailing slash, a nested predownload folder, a path through
    // "..", a symlink, a relative name, both bind-mount views, and paths checked while running
    // from the launcher's second name. Accepted are a sibling whose name only begins with
    // "update", a subfolder of the launcher folder, and the launcher folder itself under either
    // name.
    const Case cases[] = {
        {root + "/update", false, false},
        {root + "/update/", false, false},
        {root + "/update/predownload/1_0_2", false, false},
        {root + "/save", false, false},
        {root + "/games/../update", false, false},
        {root + "/linked", false, false},
        {"update", false, false},
        {view + "/update_view", false, false},
        {view + "/update_view/predownload", false, false},
        {view + "/launcher_view/update", false, false},
        {root + "/update", true, false},
        {root + "/save/game", true, false},
        {root + "/updates", false, true},
        {root + "/Varneth Game", false, true},
        {root, false, true},
        {root, true, true},
        {view + "/launcher_view", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + (c.fromLauncherView ? " from the launcher's second name" : ""));
        // The working directory decides which name the launcher sees its own folder under.
        std::filesystem::current_path(c.fromLauncherView ? outside.Path() / "launcher_view" : dir_.Path());
        Json::Value document;
        document["gamePath"] = c.stored;
        document["downloadSpeed"] = 300;
        dir_.Write("save/EnvConfig.json", JsonToText(document));
        LauncherData data;
        ASSERT_TRUE(data.LoadEnvConfig());
        const SharedFields shared = data.Snapshot();
        // Only a refused gamePath is cleared: LoadEnvConfig still returns true and downloadSpeed
        // from the same file still loads.
        EXPECT_EQ(shared.envConfig.downloadSpeed, 300) << "the other settings still load";
        EXPECT_EQ(shared.envConfig.gamePath, c.taken ? c.stored : std::string());
    }
    std::filesystem::current_path(dir_.Path());
}

TEST_F(LauncherDataFiles, ApplyingAnIdenticalCopyChangesNothing) {
    LauncherData data;
    // Snapshot hands back a copy, so editing copy changes nothing until it is set or applied.
    EnvConfig copy = data.Snapshot().envConfig;
    copy.downloadLimit = true;
    // SetSettings installs the copy without saving it, so the apply that follows finds nothing
    // different and writes no file.
    data.SetSettings(copy);
    SettingsChange change = data.ApplySettings(copy);
    EXPECT_FALSE(change.changed);
    EXPECT_TRUE(SavedEnvConfig().empty());
    EXPECT_FALSE(change.gameLimitChanged || change.predlcLimitChanged);
}

TEST_F(LauncherDataFiles, ApplyingANewPreDownloadSpeedSavesAndPostsOneTask) {
    LauncherData data;
    EnvConfig copy = data.Snapshot().envConfig;
    // Only the pre-download limit changes. predlcLimitKBps reports 512 because that limit is on,
    // gameLimitKBps stays 0, and the autostart and close texts stay empty because those settings
    // did not change.
    copy.predlcSpeed = 512;
    copy.predlcLimit = true;
    SettingsChange change = data.ApplySettings(copy);
    EXPECT_TRUE(change.changed);
    EXPECT_TRUE(change.autostartText.empty());
    EXPECT_TRUE(change.closeText.empty());
    EXPECT_EQ(change.predlcLimitKBps, 512);
    EXPECT_EQ(change.gameLimitKBps, 0);
    EXPECT_TRUE(change.predlcLimitChanged);
    EXPECT_FALSE(change.gameLimitChanged);
    EXPECT_NE(SavedEnvConfig().find("\"predlcSpeed\" : 512"), std::string::npos);
    EXPECT_EQ(data.Snapshot().envConfig.predlcSpeed, 512);
}

TEST_F(LauncherDataFiles, ApplyingLanguageCloseAndGameLimit) {
    LauncherData data;
    EnvConfig copy = data.Snapshot().envConfig;
    // Index 15 yields the code "de". Changing downloadSpeed flags the game limit as changed even
    // while downloadLimit stays off.
    copy.languageType = 15;
    copy.closeToHide = true;
    copy.downloadSpeed = 100;
    SettingsChange change = data.ApplySettings(copy);
    EXPECT_EQ(data.Snapshot().envConfig.languageCode, "de");
    // closeText is "1" when closing hides the launcher, and "2" once that is turned back off.
    EXPECT_EQ(change.closeText, "1");
    EXPECT_EQ(change.gameLimitKBps, 0);  // the limit itself is still off
    EXPECT_TRUE(change.gameLimitChanged);
    EXPECT_FALSE(change.predlcLimitChanged);

    // 18 lies outside the language table: the index is stored as given and the code falls back to
    // "en".
    copy.languageType = 18;
    copy.closeToHide = false;
    change = data.ApplySettings(copy);
    const SharedFields shared = data.Snapshot();
    EXPECT_EQ(shared.envConfig.languageCode, "en");
    EXPECT_EQ(shared.envConfig.languageType, 18);
    EXPECT_EQ(change.closeText, "2");
}

// The settings report goes to the worker's telemetry queue once per apply that changed something,
// with the texts of the settings that changed and the limits now in force.
TEST_F(LauncherDataFiles, ApplyingQueuesOneSettingsReportWhenSomethingChanged) {
    applytest::IdThread worker(kit::kThreadWorker);
    // Swapping the queue out on the worker thread reads it and empties it in one step, so each
    // check sees only the reports queued since the last take.
    auto takeQueue = [] {
        std::list<std::string> queued;
        EXPECT_TRUE(
            applytest::RunOn(kit::kThreadWorker, [&] { queued.swap(DownloadManager::Instance().telemetryQueue); }));
        return queued;
    };
    LauncherData data;
    EnvConfig copy = data.Snapshot().envConfig;
    // Applying settings that did not change queues no report.
    data.ApplySettings(copy);
    EXPECT_TRUE(takeQueue().empty());

    copy.predlcLimit = true;
    copy.predlcSpeed = 512;
    data.ApplySettings(copy);
    std::list<std::string> queued = takeQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(queued.front().find("\"log_type\":\"qvrolepcstartersetting\""), std::string::npos);
    // install_speed_limit is "0" because the game limit is off, and language must follow it
    // directly, which pins down the field order.
    EXPECT_NE(queued.front().find("\"install_speed_limit\":\"0\",\"language\""), std::string::npos);
    EXPECT_NE(queued.front().find("\"pre_install_speed_limit\":\"512\""), std::string::npos);
    // The autostart and close settings did not change, so their fields are left out of the report.
    EXPECT_EQ(queued.front().find("if_autostart"), std::string::npos);
    EXPECT_EQ(queued.front().find("close_set"), std::string::npos);

    copy.automaticStart = true;
    copy.closeToHide = true;
    data.ApplySettings(copy);
    queued = takeQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(queued.front().find("\"close_set\":\"1\""), std::string::npos);
    EXPECT_NE(queued.front().find("\"if_autostart\":\"1\""), std::string::npos);
    // The limit in force is reported again even though predlcSpeed did not change in this apply.
    EXPECT_NE(queued.front().find("\"pre_install_speed_limit\":\"512\""), std::string::npos);

    // Repeating the same settings changes nothing and queues no report.
    data.ApplySettings(copy);
    EXPECT_TRUE(takeQueue().empty());
}

TEST_F(LauncherDataFiles, AutostartIsWrittenQuotedAndRemovedAgain) {
    LauncherData data;
    EnvConfig copy = data.Snapshot().envConfig;
    copy.automaticStart = true;
    SettingsChange change = data.ApplySettings(copy);
    EXPECT_EQ(change.autostartText, "1");
    EXPECT_TRUE(data.Snapshot().envConfig.automaticStart);
    // The registry value holds the executable path wrapped in double quotes; for example,
    // /opt/l/launcher is stored as "/opt/l/launcher" with the quotes included.
    EXPECT_EQ(ReadMachineRegistryString(platform::kRunKey32, kAutostartValueName),
              "\"" + platform::ExecutablePath() + "\"");
    EXPECT_NE(SavedEnvConfig().find("\"automaticStart\" : true"), std::string::npos);
    // The desktop session's autostart entry starts the launcher itself.
    const std::string entry = test::TempDir::Read(dir_.Path() / "autostart/VRNLauncher.desktop");
    // The Exec line must appear whole, with a newline on each side, so a partial match elsewhere
    // in the file does not pass.
    EXPECT_NE(entry.find("\nExec=\"" + platform::ExecutablePath() + "\"\n"), std::string::npos) << entry;

    copy.automaticStart = false;
    change = data.ApplySettings(copy);
    EXPECT_EQ(change.autostartText, "0");
    EXPECT_FALSE(data.Snapshot().envConfig.automaticStart);
    // Turning autostart off makes the registry value read as empty and deletes the desktop entry.
    EXPECT_EQ(ReadMachineRegistryString(platform::kRunKey32, kAutostartValueName), "");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "autostart/VRNLauncher.desktop"));
}

TEST_F(LauncherDataFiles, AutostartThatCannotBeWrittenStaysOff) {
    // Both run keys in the test registry store are made read-only, so the autostart write fails.
    platform::RegistrySetKeyWritable(platform::kRunKey32, false);
    platform::RegistrySetKeyWritable(platform::kRunKey64, false);
    LauncherData data;
    EnvConfig copy = data.Snapshot().envConfig;
    copy.automaticStart = true;
    SettingsChange change = data.ApplySettings(copy);
    // The failed write still counts as a change: the setting falls back to false, is saved that
    // way, and autostartText reports "0".
    EXPECT_EQ(change.autostartText, "0");
    EXPECT_TRUE(change.changed);
    EXPECT_FALSE(data.Snapshot().envConfig.automaticStart);
    EXPECT_NE(SavedEnvConfig().find("\"automaticStart\" : false"), std::string::npos);
}

TEST_F(LauncherDataFiles, VersionsComeFromTheLocalMaps) {
    LauncherData data;
    // Without launcher_version_map.txt the version reads as 1.0.0; once the file exists, its
    // version field is used as written.
    data.LoadLauncherVersion();
    EXPECT_EQ(data.Snapshot().launcherVersion, "1.0.0");
    dir_.Write("launcher_version_map.txt", R"({"list": {}, "version": "3_1_4"})");
    data.LoadLauncherVersion();
    EXPECT_EQ(data.Snapshot().launcherVersion, "3_1_4");

    data.SetGameFolder(dir_ / "game");
    data.LoadGameVersion();
    const SharedFields unread = data.Snapshot();
    EXPECT_EQ(unread.localGameVersion, "");
    EXPECT_EQ(unread.remoteGameVersion, "");
    EXPECT_EQ(unread.displayGameVersion, "");

    // The version field may be an object whose md5 holds the version. The local value then also
    // replaces the remote one set just before, and the display form becomes 1.2.3.4.6.5 for
    // 1020304_5_6.
    dir_.Write("game/version_map.txt", R"({"version": {"md5": "1020304_5_6"}, "VOSK.exe": {"md5": "m"}})");
    data.SetRemoteGameVersion("9_9_9");
    data.LoadGameVersion();
    const SharedFields read = data.Snapshot();
    EXPECT_EQ(read.localGameVersion, "1020304_5_6");
    EXPECT_EQ(read.remoteGameVersion, "1020304_5_6");
    EXPECT_EQ(read.displayGameVersion, "1.2.3.4.6.5");

    // A version field that is a plain string is accepted as well.
    dir_.Write("game/version_map.txt", R"({"version": "2_0_0", "list": {}})");
    data.LoadGameVersion();
    EXPECT_EQ(data.Snapshot().localGameVersion, "2_0_0");
}

TEST_F(LauncherDataFiles, ResetVersionMapEmptiesOrCreatesTheKey) {
    LauncherData data;
    data.versionMaps[kLocalGameVersion] = {{"a", {"m", 1}}};
    // ResetVersionMap empties an existing map and returns a reference to the stored map itself.
    VersionMap& map = data.ResetVersionMap(kLocalGameVersion);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(&map, &data.versionMaps[kLocalGameVersion]);
    // Resetting every key creates the missing ones; the map then holds 12 keys, kLocalGameVersion
    // among them.
    for (const char* key : kVersionKeys) data.ResetVersionMap(key);
    EXPECT_EQ(data.versionMaps.size(), 12u);
}

}  // namespace
