/*
 * Tests LauncherData's bookkeeping of local versions (the check and clean-up of pre-download
 * folders, the tmp pre-download map, whether the game version changed, loading the installed
 * game's map) and ParseServerAddresses on server replies. LocalVersionsTest runs each case with
 * the current folder switched to its own temporary folder, so the relative
 * "update/predownload/..." and game paths land there. The versions are set through the three
 * setters, and each map file is written by hand. A map stores its version as the md5 field of its
 * "version" entry.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/launcher_data.h"
#include "core/server_addresses.h"
#include "core/version_keys.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The launcher's folder is the current folder; each case gets its own.
class LocalVersionsTest : public test::FreshLauncherTest {
protected:
    // The base SetUp runs first. The old current folder is saved before the switch so that
    // TearDown can return to it.
    void SetUp() override {
        FreshLauncherTest::SetUp();
        previous = fs::current_path();
        fs::current_path(dir.Path());
    }
    // The current folder is restored here, before the member dir and its folder are destroyed;
    // otherwise the process would be left in a removed folder for the next case.
    void TearDown() override { fs::current_path(previous); }
    // An empty string stands for "no version" in the cases below.
    void SetVersions(const std::string& local, const std::string& remote, const std::string& offered) {
        data.SetLocalGameVersion(local);
        data.SetRemoteGameVersion(remote);
        data.SetPreDownloadVersion(offered);
    }
    // Writes a map with one file entry and a "version" entry whose md5 carries the version text,
    // under update/predownload/<folder>/<name>.
    void PreDownloadMap(const std::string& folder, const std::string& name, const std::string& version) {
        dir.Write("update/predownload/" + folder + "/" + name,
                  R"({"a.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 1}, "version": {"md5": ")" +
                      version + "\"}}");
    }

    // This is the process-wide singleton; the fresh state of each case comes from the base
    // fixture, not from this reference.
    LauncherData& data = LauncherData::Instance();
    test::TempDir dir;
    fs::path previous;
};

// Trace of the results: -1 with no versions set; 1 while the offered 1_0_6 is not in
// preDownloadFolders; still 1 with only the tmp map; 1 when the finished map names 1_0_7; and 0
// only once predownload_version_map.txt names 1_0_6.
TEST_F(LocalVersionsTest, CheckPreDownloadFolder) {
    EXPECT_EQ(data.CheckPreDownloadFolder(), -1);
    SetVersions("1_0_5", "1_0_6", "1_0_6");
    EXPECT_EQ(data.CheckPreDownloadFolder(), 1);  // not listed
    data.preDownloadFolders = {"1_0_6"};
    PreDownloadMap("1_0_6", "tmp_predownload_version_map.txt", "1_0_6");
    EXPECT_EQ(data.CheckPreDownloadFolder(), 1);
    PreDownloadMap("1_0_6", "predownload_version_map.txt", "1_0_7");
    EXPECT_EQ(data.CheckPreDownloadFolder(), 1);
    PreDownloadMap("1_0_6", "predownload_version_map.txt", "1_0_6");
    EXPECT_EQ(data.CheckPreDownloadFolder(), 0);
}

// The offered version holds ".." and "/": even though the listed folder 1_0_6 holds a map naming
// it and a folder named outside holds both maps, the result is 1 and no tmp map is seen.
TEST_F(LocalVersionsTest, AnOfferedVersionWithSeparatorsHasNoFolder) {
    const std::string hostile = "1_0_6/../../outside";
    PreDownloadMap("1_0_6", "predownload_version_map.txt", hostile);
    dir.Write("outside/predownload_version_map.txt", "{}");
    dir.Write("outside/tmp_predownload_version_map.txt", "{}");
    data.preDownloadFolders = {hostile};
    SetVersions("1_0_5", "", hostile);
    EXPECT_EQ(data.CheckPreDownloadFolder(), 1);
    EXPECT_FALSE(data.HasTmpPreDownloadMap());
}

TEST_F(LocalVersionsTest, HasTmpPreDownloadMap) {
    SetVersions("1_0_5", "", "1_0_6");
    EXPECT_FALSE(data.HasTmpPreDownloadMap());
    // This makes a directory, not a file, under the tmp map's name.
    fs::create_directories(dir.Path() / "update/predownload/1_0_6/tmp_predownload_version_map.txt");
    EXPECT_FALSE(data.HasTmpPreDownloadMap());  // a folder of that name is no map
    // The directory is removed so that the same path can be written as a file.
    fs::remove(dir.Path() / "update/predownload/1_0_6/tmp_predownload_version_map.txt");
    PreDownloadMap("1_0_6", "tmp_predownload_version_map.txt", "1_0_6");
    EXPECT_TRUE(data.HasTmpPreDownloadMap());
}

// With 1_0_5 installed, the list keeps only 1_0_6 and 1_9_5, and the returned 2 matches those two.
// The folders 1_0_5, 1_1_4 and 0_9_9 are deleted, while "abc" leaves the list but stays on disk.
TEST_F(LocalVersionsTest, CleanPreDownloadFoldersKeepsOnlyNewerVersions) {
    data.preDownloadFolders = {"1_0_5", "1_1_4", "1_0_6", "0_9_9", "abc", "1_9_5"};
    for (const std::string& name : data.preDownloadFolders) dir.Write("update/predownload/" + name + "/f", "x");
    SetVersions("1_0_5", "", "");
    EXPECT_EQ(data.CleanPreDownloadFolders(), 2);
    EXPECT_EQ(data.preDownloadFolders, (std::vector<std::string>{"1_0_6", "1_9_5"}));
    const fs::path folder = dir.Path() / "update/predownload";
    for (const char* gone : {"1_0_5", "1_1_4", "0_9_9"}) EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    for (const char* kept : {"1_0_6", "1_9_5", "abc"}) EXPECT_TRUE(fs::exists(folder / kept)) << kept;
}

// An empty list gives 0 even with no installed version. A listed folder with no local version
// gives -1, and a local version that is not a version text ("five") gives -2. Neither failure
// touches the list.
TEST_F(LocalVersionsTest, CleanPreDownloadFoldersWithoutAUsableInstalledVersion) {
    EXPECT_EQ(data.CleanPreDownloadFolders(), 0);
    data.preDownloadFolders = {"1_0_6"};
    EXPECT_EQ(data.CleanPreDownloadFolders(), -1);
    SetVersions("five", "", "");
    EXPECT_EQ(data.CleanPreDownloadFolders(), -2);
    EXPECT_EQ(data.preDownloadFolders, std::vector<std::string>{"1_0_6"});
}

// A change is reported only when both versions are set and differ; an empty local version with a
// remote one counts as no change.
TEST_F(LocalVersionsTest, GameVersionChangedAndLocalMap) {
    EXPECT_FALSE(data.IsGameVersionChanged());
    SetVersions("1_0_5", "1_0_5", "");
    EXPECT_FALSE(data.IsGameVersionChanged());
    SetVersions("1_0_5", "1_0_6", "");
    EXPECT_TRUE(data.IsGameVersionChanged());
    SetVersions("", "1_0_6", "");
    EXPECT_FALSE(data.IsGameVersionChanged());

    // The game folder has no map yet, so LoadLocalGameMap fails and leaves the entry already held
    // under kLocalGameVersion in place.
    data.SetGameFolder((dir.Path() / "game").string());
    data.versionMaps[kLocalGameVersion] = {{"kept.bin", {"x", 1}}};
    EXPECT_FALSE(data.LoadLocalGameMap());
    EXPECT_EQ(data.versionMaps[kLocalGameVersion].count("kept.bin"), 1u);
    // The "version" entry counts as one of the two entries loaded, and the earlier kept.bin entry
    // is gone.
    dir.Write("game/version_map.txt", R"({"a.bin": {"md5": "m", "size": 2}, "version": {"md5": "1_0_5"}})");
    EXPECT_TRUE(data.LoadLocalGameMap());
    EXPECT_EQ(data.versionMaps[kLocalGameVersion].size(), 2u);
    EXPECT_EQ(data.versionMaps[kLocalGameVersion]["version"].md5, "1_0_5");
}

// Each field is an expected output of ParseServerAddresses for the reply; name also becomes the
// test's name.
struct AddressCase {
    const char* name;
    std::string reply;
    bool ok;
    std::vector<std::string> dlc;
    std::vector<std::string> preDlc;
    std::string error;  // checked when not ok and not empty
};

class ParseServerAddressesTest : public ::testing::TestWithParam<AddressCase> {};

// Both lists start as {"stale"}, so the cases with empty expected lists show that the parser
// clears its outputs, failures included.
TEST_P(ParseServerAddressesTest, ReadsBothLists) {
    const AddressCase& c = GetParam();
    std::vector<std::string> dlc = {"stale"};
    std::vector<std::string> preDlc = {"stale"};
    std::string error;
    EXPECT_EQ(ParseServerAddresses(c.reply, dlc, preDlc, error), c.ok);
    EXPECT_EQ(dlc, c.dlc);
    EXPECT_EQ(preDlc, c.preDlc);
    if (!c.ok && !c.error.empty()) {
        EXPECT_EQ(error, c.error);
    }
}

// The cases cover DlcAddr as one string or as an array, and Others as a JSON string holding
// PreDlcAddr (when Others is an object, no pre-download address is read). Non-http(s) addresses
// are dropped. When none are left, or the array is empty, the parse fails with "Get DlcAddr
// failed"; for a reply that is not JSON, only the failure is checked.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseServerAddressesTest,
    ::testing::Values(
        AddressCase{"OneString", R"({"DlcAddr": "https://a/"})", true, {"https://a/"}, {}, ""},
        AddressCase{"EmptyArray", R"({"DlcAddr": []})", false, {}, {}, "Get DlcAddr failed"},
        AddressCase{"WithPreDownload",
                    R"({"DlcAddr": ["https://a/", "http://b/"], "Others": "{\"PreDlcAddr\": [\"https://p/\"]}"})",
                    true,
                    {"https://a/", "http://b/"},
                    {"https://p/"},
                    ""},
        AddressCase{"OthersAsObject",
                    R"({"DlcAddr": "https://a/", "Others": {"PreDlcAddr": "https://p/"}})",
                    true,
                    {"https://a/"},
                    {},
                    ""},
        AddressCase{"NonWebDropped",
                    R"({"DlcAddr": ["ftp://x/", "https://a/"], "Others": "{\"PreDlcAddr\": \"file:///p\"}"})",
                    true,
                    {"https://a/"},
                    {},
                    ""},
        AddressCase{"OnlyNonWeb", R"({"DlcAddr": "file:///etc/"})", false, {}, {}, "Get DlcAddr failed"},
        AddressCase{"NotJson", "<html>", false, {}, {}, ""}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

}  // namespace
