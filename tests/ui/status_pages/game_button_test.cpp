// The game button and the asset page follow the run status: a table of launcher-road, game-road, idle and
// error cases, each delivered as MSG_STATE_CHANGED to the launcher's main window in this process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "tests/ui/status_pages/status_fixture.h"

namespace {

using statustest::CurrentAssetPage;
using statustest::Deliver;
using statustest::SetRunStatus;

// The four layouts PrepareGameFolder builds: nothing, the stub game client as VOSK.exe, only
// tmp_version_map.txt, or both.
enum class GameFolder { Empty, Installed, TmpMapOnly, InstalledWithTmpMap };

// One table row: the run status and folder state set up before MSG_STATE_CHANGED is delivered, and
// the text id, enabled state and asset page expected afterwards.
struct ButtonCase {
    const char* what;
    // The table uses 1 to 7 for the road's steps, idle and error, and -1 for the case with no
    // state at all.
    int stateType;
    int stateMode;
    GameFolder folder;
    // Compared against the local version, which the test fixes at "1_0_1": "1_0_2" counts as
    // newer, "1_0_1" as the same.
    const char* remoteVersion;  // the version the servers offer (empty: not known yet)
    const char* textId;         // the text id the button shows afterwards
    // In the table, false for each busy step (types 1 to 5) and true for idle, error and no state.
    bool enabled;
    // In the table: 3 while preparing, fetching or comparing, 2 while downloading or applying, 1
    // when nothing is installed, 0 otherwise.
    int page;
};

// The button starts each case showing "STRING_UPDATE_GAME", so a kept text is visible as such.
const ButtonCase kCases[] = {
    {"launcher road preparing", 1, 0, GameFolder::Installed, "", "STRING_UPDATE_GAME", false, 3},
    {"launcher road fetching its map", 2, 0, GameFolder::Empty, "", "STRING_UPDATE_GAME", false, 3},
    {"launcher road comparing", 3, 0, GameFolder::Installed, "", "STRING_UPDATE_GAME", false, 3},
    {"launcher road downloading", 4, 0, GameFolder::Installed, "", "STRING_UPDATE_GAME", false, 2},
    {"game road preparing", 1, 1, GameFolder::Installed, "", "STRING_START_GAME", false, 3},
    {"game road downloading", 4, 1, GameFolder::Empty, "", "STRING_START_GAME", false, 2},
    {"game road applying", 5, 1, GameFolder::Installed, "", "STRING_START_GAME", false, 2},
    {"idle, game installed", 6, 1, GameFolder::Installed, "", "STRING_START_GAME", true, 0},
    {"idle, nothing installed", 6, 1, GameFolder::Empty, "", "STRING_GET_GAME", true, 1},
    {"no state, nothing installed", -1, 0, GameFolder::Empty, "", "STRING_GET_GAME", true, 1},
    {"idle, only the temporary map", 6, 1, GameFolder::TmpMapOnly, "", "STRING_DOWNLOAD_CONTINUE", true, 0},
    {"idle, game and temporary map", 6, 1, GameFolder::InstalledWithTmpMap, "1_0_2", "STRING_DOWNLOAD_CONTINUE", true, 0},
    {"idle, a newer version offered", 6, 1, GameFolder::Installed, "1_0_2", "STRING_UPDATE_GAME", true, 0},
    {"idle, the offered version installed", 6, 1, GameFolder::Installed, "1_0_1", "STRING_START_GAME", true, 0},
    {"after an error on the game road", 7, 1, GameFolder::Installed, "", "STRING_START_GAME", true, 0},
};

// Removing the folder first leaves only this case's files, so a stub or map from the previous case
// cannot change the result, and copy_file never meets an existing target.
void PrepareGameFolder(const std::filesystem::path& game, GameFolder kind) {
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);
    if (kind == GameFolder::Installed || kind == GameFolder::InstalledWithTmpMap) {
        std::filesystem::copy_file(uitest::BuiltGameStub(), game / "VOSK.exe");
    }
    if (kind == GameFolder::TmpMapOnly || kind == GameFolder::InstalledWithTmpMap) {
        // The temporary stream is closed at the end of this statement, so the map is on disk
        // before the status is delivered.
        std::ofstream(game / "tmp_version_map.txt") << uitest::VersionMapText("1_0_2", {});
    }
}

void SetVersions(const std::string& local, const std::string& remote) {
    LauncherData& data = LauncherData::Instance();
    // Both versions change under dataLock together, so code holding the same lock never sees one
    // case's local version with another's remote one.
    std::lock_guard<std::mutex> hold(data.dataLock);
    data.localGameVersion = local;
    data.remoteGameVersion = remote;
}

TEST(GameButton, FollowsTheRunStatusWithItsTextEnabledStateAndPage) {
    statustest::LoopbackServers servers;
    uitest::LauncherUi launcher;
    launcher.Dir().Write("save/setting.json", servers.SettingsJson());
    launcher.Run([&](MainForm& form) {
        ASSERT_NE(form.gameButton, nullptr);
        // Until the start-up road has settled, the worker could publish a status of its own over
        // the one each case sets.
        ASSERT_TRUE(statustest::WaitUntilSettled());
        std::filesystem::path game = launcher.Folder() / "Varneth Game";
        for (const ButtonCase& c : kCases) {
            SCOPED_TRACE(c.what);
            PrepareGameFolder(game, c.folder);
            SetVersions("1_0_1", c.remoteVersion);
            form.gameButton->SetTextId("STRING_UPDATE_GAME");
            SetRunStatus(c.stateType, c.stateMode);
            // Deliver lets the UI run the message, so the expectations below read the handled
            // result.
            Deliver(form, MSG_STATE_CHANGED, 0, 0);
            EXPECT_EQ(form.gameButton->TextId(), c.textId);
            EXPECT_EQ(form.gameButton->IsEnabled(), c.enabled);
            EXPECT_EQ(CurrentAssetPage(form), c.page);
        }
    });
}

}  // namespace
