// The game button and the asset page follow the run status: a table of launcher-road, game-road, idle and
// error cases, each delivered as MSG_STATE_CHANGED to the launcher's main window in this process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "tests/ui/status_fixture.h"
#include "ui/asset_pages.h"

namespace {

using statustest::CurrentAssetPage;
using statustest::Deliver;
using statustest::SetRunStatus;

enum class GameFolder { Empty, Installed, TmpMapOnly, InstalledWithTmpMap };

// One row: a run status to deliver, the folder and offered version it meets, and the button text,
// enabled state and asset page expected afterwards.
struct ButtonCase {
    const char* what;
    StateType stateType;
    int stateMode;
    GameFolder folder;
    const char* remoteVersion;  // the version the servers offer (empty: not known yet)
    const char* textId;         // the text id the button shows afterwards
    // In the table only the idle, no-state and error rows leave the button enabled; every road
    // still running disables it.
    bool enabled;
    int page;
};

// Short names for the table's pages. The launcher road shows the check page until it downloads,
// then the download page; idle rows show no page unless nothing is installed, which shows the
// setup page.
constexpr int kNonePage = MainComponents::AssetPageNone;
constexpr int kSetupPage = MainComponents::AssetPageSetup;
constexpr int kDownloadPage = MainComponents::AssetPageDownload;
constexpr int kCheckPage = MainComponents::AssetPageCheck;

// The button starts each case showing "STRING_UPDATE_GAME", so a kept text is visible as such.
const ButtonCase kCases[] = {
    {"launcher road preparing", StateTypePrepare, kModeLauncher, GameFolder::Installed, "", "STRING_UPDATE_GAME", false,
     kCheckPage},
    {"launcher road fetching its map", StateTypeRequestRemote, kModeLauncher, GameFolder::Empty, "",
     "STRING_UPDATE_GAME", false, kCheckPage},
    {"launcher road comparing", StateTypeCheckVersion, kModeLauncher, GameFolder::Installed, "", "STRING_UPDATE_GAME",
     false, kCheckPage},
    {"launcher road downloading", StateTypeDownloadFiles, kModeLauncher, GameFolder::Installed, "",
     "STRING_UPDATE_GAME", false, kDownloadPage},
    {"game road preparing", StateTypePrepare, kModeGame, GameFolder::Installed, "", "STRING_START_GAME", false,
     kCheckPage},
    {"game road downloading", StateTypeDownloadFiles, kModeGame, GameFolder::Empty, "", "STRING_START_GAME", false,
     kDownloadPage},
    {"game road applying", StateTypeApplyUpdate, kModeGame, GameFolder::Installed, "", "STRING_START_GAME", false,
     kDownloadPage},
    {"idle, game installed", StateTypeEnterGame, kModeGame, GameFolder::Installed, "", "STRING_START_GAME", true,
     kNonePage},
    {"idle, nothing installed", StateTypeEnterGame, kModeGame, GameFolder::Empty, "", "STRING_GET_GAME", true,
     kSetupPage},
    {"no state, nothing installed", StateTypeNone, kModeLauncher, GameFolder::Empty, "", "STRING_GET_GAME", true,
     kSetupPage},
    {"idle, only the temporary map", StateTypeEnterGame, kModeGame, GameFolder::TmpMapOnly, "",
     "STRING_DOWNLOAD_CONTINUE", true, kNonePage},
    {"idle, game and temporary map", StateTypeEnterGame, kModeGame, GameFolder::InstalledWithTmpMap, "1_0_2",
     "STRING_DOWNLOAD_CONTINUE", true, kNonePage},
    {"idle, a newer version offered", StateTypeEnterGame, kModeGame, GameFolder::Installed, "1_0_2",
     "STRING_UPDATE_GAME", true, kNonePage},
    {"idle, the offered version installed", StateTypeEnterGame, kModeGame, GameFolder::Installed, "1_0_1",
     "STRING_START_GAME", true, kNonePage},
    {"after an error on the game road", StateTypeException, kModeGame, GameFolder::Installed, "", "STRING_START_GAME",
     true, kNonePage},
};

// Everything is removed first, so a VOSK.exe or temporary map left by the previous row cannot
// change the next row's result.
void PrepareGameFolder(const std::filesystem::path& game, GameFolder kind) {
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);
    if (kind == GameFolder::Installed || kind == GameFolder::InstalledWithTmpMap) {
        std::filesystem::copy_file(uitest::BuiltGameStub(), game / "VOSK.exe");
    }
    if (kind == GameFolder::TmpMapOnly || kind == GameFolder::InstalledWithTmpMap) {
        std::ofstream(game / "tmp_version_map.txt") << uitest::VersionMapText("1_0_2", {});
    }
}

// The test always sets the local version to 1_0_1. An offered 1_0_2 on an installed game therefore
// expects STRING_UPDATE_GAME, and an offered 1_0_1 expects STRING_START_GAME.
void SetVersions(const std::string& local, const std::string& remote) {
    LauncherData& data = LauncherData::Instance();
    data.SetLocalGameVersion(local);
    data.SetRemoteGameVersion(remote);
}

// The settings file is written before Run, so the launcher uses the loopback servers. The test
// then waits for the launcher to settle before the first row, and every row runs on the same
// window.
TEST(GameButton, FollowsTheRunStatusWithItsTextEnabledStateAndPage) {
    statustest::LoopbackServers servers;
    uitest::LauncherUi launcher;
    launcher.Dir().Write("save/setting.json", servers.SettingsJson());
    launcher.Run([&](MainForm& form) {
        ASSERT_NE(form.gameButton, nullptr);
        ASSERT_TRUE(statustest::WaitUntilSettled());
        std::filesystem::path game = launcher.Folder() / "Varneth Game";
        for (const ButtonCase& c : kCases) {
            SCOPED_TRACE(c.what);
            PrepareGameFolder(game, c.folder);
            SetVersions("1_0_1", c.remoteVersion);
            // Rows that expect STRING_UPDATE_GAME on the launcher road therefore prove that the
            // text was left as it was.
            form.gameButton->SetTextId("STRING_UPDATE_GAME");
            SetRunStatus(c.stateType, c.stateMode);
            // The message carries zeros. The button and the page react to the status that
            // SetRunStatus stored just before.
            Deliver(form, MSG_STATE_CHANGED, 0, 0);
            EXPECT_EQ(form.gameButton->TextId(), c.textId);
            EXPECT_EQ(form.gameButton->IsEnabled(), c.enabled);
            EXPECT_EQ(CurrentAssetPage(form), c.page);
        }
    });
}

}  // namespace
