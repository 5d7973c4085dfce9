/*
 * Checks how the launcher reads and writes its three JSON settings records (environment settings,
 * install log and server configuration), where it finds the channel file, and how it decides
 * whether a path is one of its own work folders. Each test writes text into a fresh test::TempDir,
 * loads or saves it with the core functions, and compares either the fields or the exact bytes on
 * disk. The expected outputs fix the save format: keys in sorted order, tab indent, " : "
 * separators and no newline at the end. On load, a value whose JSON type does not suit its field
 * leaves that field's default in place.
 */
#include "core/settings_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_folding_disk.h"
#include "tests/support/temp_dir.h"

namespace {

// The exact bytes SaveEnvConfigFile writes for a default EnvConfig. They also list the defaults:
// both speeds are 4096, every flag is false and gamePath is empty.
const char* const kDefaultEnvConfig =
    "{\n\t\"automaticStart\" : false,\n\t\"closeToHide\" : false,\n\t\"downloadLimit\" : false,\n"
    "\t\"downloadSpeed\" : 4096,\n\t\"gamePath\" : \"\",\n\t\"languageType\" : 0,\n\t\"predlcLimit\" : false,\n"
    "\t\"predlcSpeed\" : 4096\n}";

// Writes text as EnvConfig.json, loads it into a default-constructed record and checks that the
// load result equals expectLoaded. It returns the record so callers can see which fields kept
// their defaults. Each call overwrites the same file.
EnvConfig LoadEnv(const test::TempDir& dir, const std::string& text, bool expectLoaded = true) {
    EnvConfig config;
    EXPECT_EQ(LoadEnvConfigFile(dir.Write("EnvConfig.json", text).string(), config), expectLoaded) << text;
    return config;
}

TEST(SettingsFiles, EnvConfigIsWrittenInKeyOrderWithTabsAndEscapes) {
    test::TempDir dir;
    std::string path = dir / "EnvConfig.json";
    ASSERT_TRUE(SaveEnvConfigFile(path, EnvConfig{}));
    EXPECT_EQ(test::TempDir::Read(path), kDefaultEnvConfig);

    EnvConfig config;
    config.gamePath = "/home/p/\xe6\xb8\xb8\xe6\x88\x8f \xf0\x9f\x8e\xae";  // "游戏 🎮"
    config.languageType = 13;
    config.automaticStart = true;
    config.predlcSpeed = 300;
    ASSERT_TRUE(SaveEnvConfigFile(path, config));
    std::string text = test::TempDir::Read(path);
    EXPECT_NE(text.find("\"gamePath\" : \"/home/p/\\u6e38\\u620f \\ud83c\\udfae\""), std::string::npos) << text;
    // The text ends in "\n}" with nothing after it, so finding that pair at size - 2 shows there
    // is no trailing newline.
    EXPECT_EQ(text.find("\n}"), text.size() - 2);

    EnvConfig back;
    ASSERT_TRUE(LoadEnvConfigFile(path, back));
    EXPECT_EQ(back.gamePath, config.gamePath);
    EXPECT_EQ(back.languageType, 13);
    EXPECT_TRUE(back.automaticStart);
    EXPECT_EQ(back.predlcSpeed, 300);
}

TEST(SettingsFiles, EnvConfigTakesOnlyValuesOfTheFieldsType) {
    test::TempDir dir;
    // Keys that are absent from the file keep their defaults.
    EnvConfig partial = LoadEnv(dir, R"({"downloadSpeed": 300})");
    EXPECT_EQ(partial.downloadSpeed, 300);
    EXPECT_EQ(partial.predlcSpeed, 4096);
    EXPECT_EQ(partial.gamePath, "");

    // Every value except automaticStart has the wrong type for its field. Mismatches are dropped,
    // so the string "300" leaves downloadSpeed at 4096 and 4096.5 leaves predlcSpeed at its
    // default. The integral double 4.0 is taken as 4.
    EnvConfig wrong = LoadEnv(dir, R"({"downloadSpeed": "300", "closeToHide": 1, "gamePath": 5,
        "predlcLimit": "true", "predlcSpeed": 4096.5, "languageType": 4.0, "automaticStart": true,
        "downloadLimit": null})");
    EXPECT_EQ(wrong.downloadSpeed, 4096);
    EXPECT_FALSE(wrong.closeToHide);
    EXPECT_EQ(wrong.gamePath, "");
    EXPECT_FALSE(wrong.predlcLimit);
    EXPECT_EQ(wrong.predlcSpeed, 4096);
    EXPECT_EQ(wrong.languageType, 4);
    EXPECT_TRUE(wrong.automaticStart);

    // 2147483648 is one more than the largest 32-bit int, so it is not taken and the default
    // remains. A negative languageType is taken as it is.
    EXPECT_EQ(LoadEnv(dir, R"({"downloadSpeed": 2147483648})").downloadSpeed, 4096);
    EXPECT_EQ(LoadEnv(dir, R"({"languageType": -1})").languageType, -1);
    // A leading UTF-8 byte order mark and a // comment before the object still load.
    EXPECT_EQ(LoadEnv(dir, "\xef\xbb\xbf// saved\n{\"languageType\": 3}").languageType, 3);
    // A JSON null document loads successfully and changes nothing, unlike the non-object values in
    // the next test.
    EXPECT_EQ(LoadEnv(dir, "null").downloadSpeed, 4096);
}

TEST(SettingsFiles, UnreadableTruncatedAndWrongShapedFilesDoNotLoad) {
    test::TempDir dir;
    // Empty text, truncated JSON and top-level arrays, strings or numbers all make the load return
    // false.
    const char* const bad[] = {"", "{\"downloadSpeed\": 30", "[1, 2]", "\"text\"", "12"};
    for (const char* text : bad) LoadEnv(dir, text, false);
    // A file nested deeper than the reader allows would otherwise end the launcher at every start.
    const std::string deep = "{\"gamePath\": " + std::string(1000, '[');
    LoadEnv(dir, deep, false);

    EnvConfig config;
    // A missing path and a directory that carries the file's name both fail to load.
    EXPECT_FALSE(LoadEnvConfigFile(dir / "missing.json", config));
    std::filesystem::create_directories(dir.Path() / "folder.json");
    EXPECT_FALSE(LoadEnvConfigFile(dir / "folder.json", config));
    InstallLog log;
    EXPECT_FALSE(LoadInstallLogFile(dir / "folder.json", log));
    // The same depth limit holds for the install log and server configuration readers.
    EXPECT_FALSE(LoadInstallLogFile(dir.Write("Log.json", deep).string(), log));
    ServerConfig server;
    EXPECT_FALSE(LoadServerConfigFile(dir.Write("setting.json", deep).string(), server));
}

TEST(SettingsFiles, InstallLogRoundTripsAndTakesOnlyNonNegativeCounts) {
    test::TempDir dir;
    std::string path = dir / "Log.json";
    // A default InstallLog saves with zero counters, an empty version and firstInstall true.
    ASSERT_TRUE(SaveInstallLogFile(path, InstallLog{}));
    EXPECT_EQ(test::TempDir::Read(path),
              "{\n\t\"downloadSize\" : 0,\n\t\"downloadSpeed\" : 0,\n\t\"downloadTime\" : 0,\n"
              "\t\"downloadVersion\" : \"\",\n\t\"firstInstall\" : true\n}");

    // -5 is not taken, so downloadSize stays 0. 1099511627776 (2^40) needs more than 32 bits and
    // is kept in full. 1e3 is an integral double, taken as 1000. The string "false" is not a bool,
    // so firstInstall stays true.
    dir.Write("Log.json", R"({"downloadSize": -5, "downloadSpeed": 1099511627776, "downloadTime": 1e3,
        "downloadVersion": "1_2_3", "firstInstall": "false"})");
    InstallLog log;
    ASSERT_TRUE(LoadInstallLogFile(path, log));
    EXPECT_EQ(log.downloadSize, 0);
    EXPECT_EQ(log.downloadSpeed, int64_t{1099511627776});
    EXPECT_EQ(log.downloadTime, 1000);
    EXPECT_EQ(log.downloadVersion, "1_2_3");
    EXPECT_TRUE(log.firstInstall);

    log.firstInstall = false;
    ASSERT_TRUE(SaveInstallLogFile(path, log));
    InstallLog back;
    ASSERT_TRUE(LoadInstallLogFile(path, back));
    EXPECT_FALSE(back.firstInstall);
    EXPECT_EQ(back.downloadSpeed, log.downloadSpeed);
}

TEST(SettingsFiles, SavesReplaceTheOldFileWholeAndLeaveNothingBeside) {
    test::TempDir dir;
    // The old file is 4096 bytes, far longer than the new text, so any leftover tail would make
    // the comparison below fail.
    std::string path = dir.Write("EnvConfig.json", std::string(4096, 'x')).string();
    ASSERT_TRUE(SaveEnvConfigFile(path, EnvConfig{}));
    EXPECT_EQ(test::TempDir::Read(path), kDefaultEnvConfig);
    std::vector<std::string> names;
    // Listing the folder after the save shows that no temporary or backup file is left next to the
    // saved one.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"EnvConfig.json"});
    // Saving into a folder that does not exist fails rather than creating the folder.
    EXPECT_FALSE(SaveEnvConfigFile(dir / "missing/EnvConfig.json", EnvConfig{}));
}

TEST(SettingsFiles, ServerConfigConvertsValuesAsTheKeysAllow) {
    struct Case {
        std::string text;
        std::vector<std::string> gateUrls;
        bool qaGate;
        std::string gateKey;
        int refresh;
    };
    // GateURLs takes a single string as a one-element list, and from an array it keeps only
    // strings and numbers, with numbers turned into text. QaGate is set by true or 1 but not by
    // "yes". GateKey turns bools and numbers into text and ignores arrays and null.
    // RefreshInterval truncates 5.7 to 5 and counts true as 1. It leaves 0 for a string and for
    // 3e10, which is beyond int range.
    const Case cases[] = {
        {R"({"GateURLs": "a"})", {"a"}, false, "", 0},
        {R"({"GateURLs": ["a", "b"]})", {"a", "b"}, false, "", 0},
        {R"({"GateURLs": [], "QaGate": 1})", {}, true, "", 0},
        {R"({"GateURLs": ["a", {}, 5, [1]], "QaGate": "yes"})", {"a", "5"}, false, "", 0},
        {R"({"GateKey": true, "RefreshInterval": 5.7})", {}, false, "true", 5},
        {R"({"GateKey": 12, "RefreshInterval": true})", {}, false, "12", 1},
        {R"({"GateKey": ["x"], "RefreshInterval": "5", "QaGate": false})", {}, false, "", 0},
        {R"({"GateKey": null, "RefreshInterval": 3e10, "QaGate": true})", {}, true, "", 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        ServerConfig config;
        ASSERT_TRUE(LoadServerConfigFile(dir.Write("setting.json", c.text).string(), config)) << c.text;
        EXPECT_EQ(config.GateURLs, c.gateUrls) << c.text;
        EXPECT_EQ(config.QaGate, c.qaGate) << c.text;
        EXPECT_EQ(config.GateKey, c.gateKey) << c.text;
        EXPECT_EQ(config.RefreshInterval, c.refresh) << c.text;
    }
    // A second file read into the same record replaces its server list; one without the member keeps it.
    ServerConfig reread;
    ASSERT_TRUE(LoadServerConfigFile(dir.Write("setting.json", R"({"GateURLs": ["a", "b"]})").string(), reread));
    ASSERT_TRUE(LoadServerConfigFile(dir.Write("setting.json", R"({"GateURLs": ["c"]})").string(), reread));
    EXPECT_EQ(reread.GateURLs, (std::vector<std::string>{"c"}));
    ASSERT_TRUE(LoadServerConfigFile(dir.Write("setting.json", R"({"QaGate": true})").string(), reread));
    EXPECT_EQ(reread.GateURLs, (std::vector<std::string>{"c"}));
    // ActivityURL, TrackURL and UpdateInterval are read as plain values, and the query in TrackURL
    // is kept whole.
    ServerConfig all;
    ASSERT_TRUE(LoadServerConfigFile(
        dir.Write("setting.json", R"({"ActivityURL": "https://a/", "TrackURL": "https://t/?token=k",
                                      "UpdateInterval": 7})")
            .string(),
        all));
    EXPECT_EQ(all.ActivityURL, "https://a/");
    EXPECT_EQ(all.TrackURL, "https://t/?token=k");
    EXPECT_EQ(all.UpdateInterval, 7);

    ServerConfig untouched;
    // A failed load, whether from a non-object or from truncated text, leaves the record's fields
    // as they were.
    EXPECT_FALSE(LoadServerConfigFile(dir.Write("setting.json", "[\"a\"]").string(), untouched));
    EXPECT_FALSE(LoadServerConfigFile(dir.Write("setting.json", "{\"GateKey\": ").string(), untouched));
    EXPECT_TRUE(untouched.GateKey.empty());
}

TEST(SettingsFiles, ChannelComesFromTheLauncherThenTheGameFolder) {
    test::TempDir dir;
    std::string save = dir / "save";
    std::string game = dir / "game";
    // When neither gid.txt exists, the channel is empty.
    EXPECT_EQ(ReadChannelFile(save, game), "");
    dir.Write("game/save/gid.txt", "game-channel\r\n");
    // The file's content is returned byte for byte, without trimming spaces or line ends.
    EXPECT_EQ(ReadChannelFile(save, game), "game-channel\r\n");
    dir.Write("save/gid.txt", " launcher ");
    // Once the launcher's own save/gid.txt exists, it wins over the one in the game folder.
    EXPECT_EQ(ReadChannelFile(save, game), " launcher ");
    EXPECT_EQ(ReadChannelFile(dir / "nothing", ""), "");
}

}  // namespace

namespace {

// Runs the launcher's folder texts ("./update", "./save") against folder while it lives.
class InFolder {
public:
    // Remembers the current folder and switches to folder. The destructor switches back, so each
    // loop case below starts from the same place.
    explicit InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// A case-folding disk (exFAT through FUSE) gives each spelling of a folder an inode number of its own: the launcher's
// folders are known under every case of their names, and of the launcher folder's own. A disk that keeps case keeps
// UPDATE a folder of its own.
TEST(SettingsFiles, TheLauncherFoldersAreKnownUnderEveryCaseOnACaseFoldingDisk) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    test::CaseFoldingDisk disk(dir.Path() / "disk", 16);
    // The test needs a mounted case-folding disk, so it is skipped when the mount fails.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Error();
    // plain/ lies outside the mount, so update and UPDATE there are two separate folders.
    for (const char* folder : {"disk/Launcher/update/predownload", "disk/Launcher/save", "disk/Launcher/games",
                               "plain/Launcher/update", "plain/Launcher/UPDATE"}) {
        fs::create_directories(dir.Path() / folder);
    }
    struct Case {
        const char* folder;
        const char* game;
        bool refused;
    };
    // refused is the expected result of IsLauncherWorkFolder. It is true for update or save under
    // any spelling, for paths below them even if not yet made, and for a launcher folder spelled
    // differently from the current one. It is false for look-alikes such as updates, for other
    // subfolders, for the launcher folder itself, and for UPDATE on the case-keeping disk.
    const Case cases[] = {
        {"disk/Launcher", "disk/Launcher/UPDATE", true},
        {"disk/Launcher", "disk/Launcher/Update/predownload/1_0_2", true},
        {"disk/Launcher", "disk/Launcher/uPdAtE/not/made/yet", true},
        {"disk/Launcher", "disk/LAUNCHER/update", true},
        {"disk/Launcher", "disk/Launcher/SAVE", true},
        {"disk/LAUNCHER", "disk/Launcher/update", true},
        {"disk/Launcher", "disk/Launcher/updates", false},
        {"disk/Launcher", "disk/Launcher/games", false},
        {"disk/Launcher", "disk/Launcher", false},
        {"plain/Launcher", "plain/Launcher/UPDATE", false},
        {"plain/Launcher", "plain/Launcher/update", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " from " + c.folder);
        // Makes this case's launcher folder current only for this iteration, because the folder
        // texts are relative to it.
        InFolder launcher(dir.Path() / c.folder);
        EXPECT_EQ(IsLauncherWorkFolder((dir.Path() / c.game).string()), c.refused);
    }
}

}  // namespace
