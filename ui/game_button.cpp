/*
 * Builds the main window's asset tab pages and drives the game button from the launcher's run
 * status. BuildAssetTabs fills the four pages from their templates in AssetPage index order and
 * initialises each one. RefreshGameButton picks the button's text, whether it is enabled and which
 * page is current, then refreshes that page. The Show handlers pass message parameters on only
 * when the current page has the matching type. A click runs the action listed for the button's
 * current text id, and while a download is paused the earlier text id is kept in
 * savedGameButtonTextId.
 */
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "core/launcher_data.h"
#include "core/run_status.h"
#include "core/window_messages.h"
#include "download/telemetry_actions.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "ui/asset_pages.h"
#include "ui/main_form.h"
#include "ui/running_game.h"
#include "util/files.h"

using MainComponents::TabAsset;
using MainComponents::TabAssetCheck;
using MainComponents::TabAssetDownload;

namespace {

constexpr const char* kDlcPausedTextId = "STRING_DLC_PAUSED";

// What a click on the game button does for each of its text ids.
struct GameButtonAction {
    const char* textId;
    bool createGameFolder;
    bool startGame;
    const char* actionId;
    const char* word;
};
// Matched against the button's text id. An id not listed here, such as STRING_DLC_PAUSED, makes a
// click do nothing beyond bringing a running game forward. Only the install entry creates the
// folder, and only install and play pass true to StartUpdate.
constexpr GameButtonAction kGameButtonActions[] = {
    {"STRING_GET_GAME", true, true, kDetailInstallStarted, "install"},
    {"STRING_START_GAME", false, true, kDetailPlayClicked, "play"},
    {"STRING_DOWNLOAD_CONTINUE", false, false, kDetailDownloadResumed, "continue"},
    {"STRING_UPDATE_GAME", false, false, kDetailGameUpdateStarted, "update"},
};

// From preparing to comparing versions the road checks files; after that it downloads and applies them.
bool ChecksFiles(int stateType) { return stateType >= StateTypePrepare && stateType <= StateTypeCheckVersion; }

}  // namespace

void MainForm::BuildAssetTabs() {
    gameButton = Find<kit::Button>("btn_game");
    tabAssets = Find<kit::TabBox>("tab_assets");
    // Builds nothing when either control is missing; the refresh and Show methods check both
    // pointers.
    if (gameButton == nullptr || tabAssets == nullptr) return;
    savedGameButtonTextId.clear();
    struct PageKind {
        std::unique_ptr<TabAsset> page;
        const char* templateFile;
    };
    PageKind pages[] = {
        {std::make_unique<TabAsset>(), "main/tab_asset_none.xml"},
        {std::make_unique<MainComponents::TabAssetSetup>(), "main/tab_asset_setup.xml"},
        {std::make_unique<TabAssetDownload>(), "main/tab_asset_download.xml"},
        {std::make_unique<TabAssetCheck>(), "main/tab_asset_check.xml"},
    };
    // The raw pointer is taken before the unique_ptr moves into the tab box, which then owns the
    // page. Each page's position in the tab box equals its AssetPage value, which the SelectItem
    // calls rely on.
    for (std::size_t index = 0; index < std::size(pages); ++index) {
        TabAsset* page = pages[index].page.get();
        kit::FillFromTemplate(Window()->GetSkin(), *page, pages[index].templateFile);
        tabAssets->AddAt(std::move(pages[index].page), index);
        page->Init();
    }
    gameButton->AttachEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnGameButton(event); });
    // Starts disabled with the play text until RefreshGameButton has read the run status.
    gameButton->SetTextId("STRING_START_GAME");
    gameButton->SetEnabled(false);
    tabAssets->SelectItem(MainComponents::AssetPageNone);
}

void MainForm::ClearAssetTabs() {
    // Each page's Uninit runs before RemoveAll, so its cached control pointers are nulled while
    // the page still exists.
    for (std::size_t index = 0; index < tabAssets->Count(); ++index) {
        if (auto* page = dynamic_cast<TabAsset*>(tabAssets->ItemAt(index))) page->Uninit();
    }
    tabAssets->RemoveAll();
}

bool MainForm::OnGameButton(const kit::Event& event) {
    if (event.sender == nullptr || event.sender != gameButton) return true;
    LauncherData& data = LauncherData::Instance();
    // If a game is running, it is brought forward and nothing else happens.
    if (BringRunningGameForward()) return true;
    const std::string& textId = gameButton->TextId();
    // Only the first entry whose text id matches runs. For example, STRING_UPDATE_GAME calls
    // StartUpdate(false) and reports "update".
    for (const GameButtonAction& action : kGameButtonActions) {
        if (textId != action.textId) continue;
        if (action.createGameFolder) CreateDirectories(LauncherData::Instance().GameFolder());
        data.StartUpdate(action.startGame);
        data.ReportLauncherDetail(action.actionId, "", "", "");
        data.ReportUiClick("click_button", action.word);
        data.ReportLauncherStep("", "", "", "", action.word, false);
        break;
    }
    return true;
}

void MainForm::RefreshGameButton() {
    if (gameButton == nullptr || tabAssets == nullptr) return;
    LauncherData& data = LauncherData::Instance();
    RunStatus status = data.GetRunStatus();
    int page = MainComponents::AssetPageNone;
    // On the launcher's road the button is disabled but keeps its text. The check page shows from
    // prepare to version check, and the download page shows after that.
    if (IsLauncherRoad(status)) {
        gameButton->SetEnabled(false);
        page = ChecksFiles(status.stateType) ? MainComponents::AssetPageCheck : MainComponents::AssetPageDownload;
    } else if (IsRunIdle(status)) {
        // A temporary version map takes precedence and gives STRING_DOWNLOAD_CONTINUE. Without
        // one, an existing game executable gives STRING_UPDATE_GAME if the version changed and
        // STRING_START_GAME if not. With neither, the text is STRING_GET_GAME and the setup page
        // shows.
        bool tmpMap = data.HasTmpVersionMap();
        if (tmpMap || data.GameExeExists("")) {
            gameButton->SetTextId(tmpMap                        ? "STRING_DOWNLOAD_CONTINUE"
                                  : data.IsGameVersionChanged() ? "STRING_UPDATE_GAME"
                                                                : "STRING_START_GAME");
            page = MainComponents::AssetPageNone;
        } else {
            gameButton->SetTextId("STRING_GET_GAME");
            page = MainComponents::AssetPageSetup;
        }
        gameButton->SetEnabled(true);
    } else {
        gameButton->SetTextId("STRING_START_GAME");
        gameButton->SetEnabled(false);
        page = ChecksFiles(status.stateType) ? MainComponents::AssetPageCheck : MainComponents::AssetPageDownload;
    }
    tabAssets->SelectItem(page);
    // Only the page that has just been selected is refreshed.
    if (auto* current = dynamic_cast<TabAsset*>(tabAssets->ItemAt(tabAssets->CurSel()))) current->Refresh();
}

// The counts are read unsigned: a total above 32767 must not turn negative.
void MainForm::ShowCheckProgress(std::uint64_t wParam, std::uint64_t lParam) {
    if (gameButton == nullptr || tabAssets == nullptr) return;
    auto* page = dynamic_cast<TabAssetCheck*>(tabAssets->ItemAt(tabAssets->CurSel()));
    if (page == nullptr) return;
    if (kit::Label* count = page->CountLabel()) {
        // The low 16 bits are shown first and the high 16 bits second, so 0x00640005 shows
        // "(5/100)". A value of 0 clears the label.
        uint32_t counts = static_cast<uint32_t>(wParam);
        count->SetText(counts == 0 ? std::string()
                                   : "(" + std::to_string(counts & 0xFFFF) + "/" + std::to_string(counts >> 16) + ")");
    }
    if (kit::Progress* bar = page->Bar()) {
        // lParam is read as signed 64-bit before it becomes the bar's value.
        bar->SetValue(static_cast<double>(static_cast<int64_t>(lParam)));
        bar->Invalidate();
    }
}

namespace {

// Null unless the download page is current, so speed and progress messages that arrive while
// another page shows are dropped.
TabAssetDownload* CurrentDownloadPage(const MainForm& form) {
    if (form.gameButton == nullptr || form.tabAssets == nullptr) return nullptr;
    return dynamic_cast<TabAssetDownload*>(form.tabAssets->ItemAt(form.tabAssets->CurSel()));
}

}  // namespace

void MainForm::ShowAssetDownloadSpeed(std::uint64_t wParam, std::uint64_t lParam) {
    if (TabAssetDownload* page = CurrentDownloadPage(*this)) {
        // wParam carries the remaining seconds and lParam the bytes per second, each cut to 32
        // bits.
        page->ShowSpeed(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    }
}

void MainForm::ShowAssetDownloadProgress(std::uint64_t wParam, std::uint64_t lParam) {
    if (TabAssetDownload* page = CurrentDownloadPage(*this)) {
        // wParam carries the total and lParam the done count.
        page->ShowProgress(static_cast<int64_t>(wParam), static_cast<int64_t>(lParam));
    }
}

// A second pause message must not save "PAUSED" as the text to come back to, and a resume without a
// saved text keeps the button's text.
void MainForm::ShowAssetDownloadPaused(std::uint64_t lParam) {
    if (gameButton == nullptr || tabAssets == nullptr) return;
    if (TabAssetDownload* page = CurrentDownloadPage(*this)) page->ShowPaused(static_cast<int64_t>(lParam));
    // Example: pause, pause, resume restores the text from before the first pause, and a second
    // resume leaves the text as it is.
    if (lParam == 1) {
        if (gameButton->TextId() != kDlcPausedTextId) savedGameButtonTextId = gameButton->TextId();
        gameButton->SetTextId(kDlcPausedTextId);
    } else if (!savedGameButtonTextId.empty()) {
        gameButton->SetTextId(savedGameButtonTextId);
        savedGameButtonTextId.clear();
    }
}
