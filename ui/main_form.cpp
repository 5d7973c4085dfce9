/*
 * Builds and runs the launcher's main window. It names the skin, binds the skin's controls into
 * fields during BuildWindow, and routes each window message. Messages from the game client go to a
 * handler that answers the game's pre-download queries; the rest go to a launcher table that calls
 * the feature methods. Download messages are split between the pre-download and asset pages by the
 * run status's pre-download phase. OnCloseMessage undoes BuildWindow: it nulls each control field,
 * tears the page boxes down, clears the registered main window handle and ends the UI loop.
 */
#include "ui/main_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/carousel_ticker.h"
#include "core/launcher_data.h"
#include "core/run_status.h"
#include "core/window_messages.h"
#include "download/engine_messages.h"
#include "download/telemetry_actions.h"
#include "kit/view/ui_application.h"
#include "ui/dialog_presenter.h"
#include "ui/hover_hint.h"
#include "ui/setting_form.h"

namespace {

// Whether the process runs as the same user as the launcher.
bool IsThisUsersProcess(pid_t pid) {
    // A pid of zero or below never counts as a sender. The launcher's own pid passes without a
    // file lookup.
    if (pid <= 0) return false;
    if (pid == getpid()) return true;
    struct stat info {};
    // The owner of a process's /proc entry is compared with the effective uid. A failed stat, for
    // example for a process that has already ended, counts as another user's.
    std::string path = "/proc/" + std::to_string(pid);
    return ::stat(path.c_str(), &info) == 0 && info.st_uid == geteuid();
}

}  // namespace

MainForm::MainForm() = default;

MainForm::~MainForm() = default;

std::string MainForm::WindowClassName() const { return "Launcher"; }

std::string MainForm::SkinFolder() const { return "main"; }

std::string MainForm::SkinFileName() const { return "skin.xml"; }

std::string MainForm::TitleTextId() const { return "STRING_GAME_TITLE"; }

std::unique_ptr<kit::Control> MainForm::CreateCustomControl(std::string_view element) {
    // Only the skin's CefControl element is made here; any other element name gets null from this
    // override.
    if (element != "CefControl") return nullptr;
    // Without a started browser runtime, a placeholder with the same element name takes the
    // control's place.
    if (kit::BrowserRuntime::IsStarted()) return std::make_unique<kit::BrowserControl>();
    return std::make_unique<MainComponents::CefDummyControl>();
}

void MainForm::BuildWindow() {
    SetWindowIcon({"img_icon_16x16.png", "img_icon_24x24.png", "img_icon_32x32.png", "img_icon_48x48.png",
                   "img_icon_64x64.png", "img_icon_128x128.png", "img_icon_256x256.png"});
    // One bubbled click handler on the root serves every control, and OnRootClick picks out the
    // settings button by its name.
    if (kit::Box* root = Window()->Root()) {
        root->AttachBubbledEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnRootClick(event); });
    }
    // Each lookup yields null when the skin lacks that control.
    textVersion = Find<kit::Label>("text_version");
    closeButton = Find<kit::Button>("btn_close");
    if (closeButton != nullptr) {
        closeButton->AttachEvent(kit::EventType::Click,
                                 [this](const kit::Event& event) { return OnCloseButton(event); });
    }
    titleMain = Find<kit::Label>("text_title_main");
    titleSub = Find<kit::Label>("text_title_sub");
    // Titles are refreshed only after both title labels have been looked up.
    RefreshTitles();
    BuildCarousel();
    BuildNewsTabs();
    BuildAssetTabs();
    BuildPreDlcTabs();
    posterFrame = Find<kit::Box>("poster_frame");
    BuildWebView();
    jumpLinks = Find<kit::Box>("jump_links");
    BuildJumpLinks();
    // From here other code finds this window through LauncherData, as the pre-download page does
    // for its modal form. OnCloseMessage sets it back to no window.
    LauncherData::Instance().SetMainWindow(Handle());
    BuildTrayIcon();
    LauncherData::Instance().ReportLauncherDetail(kDetailMainWindowBuilt, "0", "0", "0");
}

bool MainForm::OnRootClick(const kit::Event& event) {
    if (event.sender != nullptr && event.sender->Name() == "btn_settings") {
        auto* settings = new SettingForm();
        // A window that could not be built never reaches the kit, which would delete it after its close.
        if (!settings->ShowModal(this, nullptr)) delete settings;
    }
    return true;
}

bool MainForm::HandleWindowMessage(const platform::WindowMessage& message, std::uint64_t& result) {
    result = 0;
    // Messages numbered from MSG_GAME_WINDOW through MSG_PREDLC_SPEED, both ends included, come
    // from the game client and never reach the launcher table.
    if (message.message >= MSG_GAME_WINDOW && message.message <= MSG_PREDLC_SPEED) {
        return HandleGameClientMessage(message);
    }
    // A show request from another user's process, or with no valid sender pid, is swallowed: it is
    // reported handled without showing the window.
    if (message.message == MSG_SHOW_WINDOW && !IsThisUsersProcess(message.senderPid)) return true;
    return HandleLauncherMessage(message);
}

bool MainForm::HandleLauncherMessage(const platform::WindowMessage& message) {
    // Each known message returns true as handled; the default returns false, leaving the message
    // to the caller.
    switch (message.message) {
        case MSG_TRAY_NOTIFY: OnTrayNotify(message.wParam, message.lParam); return true;
        case MSG_SHOW_WINDOW: OnShowWindow(message.wParam, message.lParam); return true;
        case MSG_HIDE_TO_TRAY: OnHideToTray(); return true;
        case MSG_EXIT: OnExit(); return true;
        case MSG_POPUP_DONE: OnPopupDone(message.wParam, message.lParam); return true;
        case MSG_REFRESH_TEXTS: OnRefreshTexts(); return true;
        case MSG_CHECK_PROGRESS: ShowCheckProgress(message.wParam, message.lParam); return true;
        case MSG_DOWNLOAD_SPEED:
        case MSG_DOWNLOAD_PROGRESS:
        case MSG_DOWNLOAD_PAUSED: HandleDownloadMessage(message); return true;
        case MSG_LINKS_READY: BuildJumpLinks(); return true;
        // Once the content is ready, the carousel, the news tabs and the web page are filled in
        // that order.
        case MSG_CONTENT_READY:
            FillCarousel();
            FillNewsTabs();
            LoadWebPage();
            return true;
        case MSG_STATE_CHANGED: RefreshGameButton(); return true;
        case MSG_PREDLC_PAGE: OnPreDlcPage(message.wParam, message.lParam); return true;
        case MSG_PREDLC_TICK: OnPreDlcTick(); return true;
        default: return false;
    }
}

// The rows go to the pre-download page while the job downloads, else to the asset pages.
void MainForm::HandleDownloadMessage(const platform::WindowMessage& message) {
    bool preDownloading = LauncherData::Instance().GetRunStatus().preDownloadPhase == PreDownloadDownloading;
    switch (message.message) {
        case MSG_DOWNLOAD_SPEED:
            if (preDownloading) ShowPreDlcDownloadSpeed(message.wParam, message.lParam);
            else ShowAssetDownloadSpeed(message.wParam, message.lParam);
            break;
        case MSG_DOWNLOAD_PROGRESS:
            if (preDownloading) ShowPreDlcDownloadProgress(message.wParam, message.lParam);
            else ShowAssetDownloadProgress(message.wParam, message.lParam);
            break;
        // The default covers MSG_DOWNLOAD_PAUSED, the only other message routed here, and only
        // lParam carries the pause value.
        default:
            if (preDownloading) ShowPreDlcDownloadPaused(message.lParam);
            else ShowAssetDownloadPaused(message.lParam);
            break;
    }
}

bool MainForm::HandleGameClientMessage(const platform::WindowMessage& message) {
    // A message that LauncherData does not accept is left unanswered but still reported handled,
    // so it goes no further.
    if (!LauncherData::Instance().AcceptGameClientMessage(message)) {
        LeaveUnanswered();
        return true;
    }
    switch (message.message) {
        case MSG_GAME_QUERY_PREDLC: AnswerGamePreDlcQuery(); break;
        case MSG_GAME_QUERY_PROGRESS: AnswerGameProgressQuery(); break;
        case MSG_GAME_QUERY_SPEED: AnswerGameSpeedQuery(); break;
        default: break;  // MSG_GAME_WINDOW: the handle is taken by the acceptance itself
    }
    return true;
}

void MainForm::OnShowWindow(std::uint64_t wParam, std::uint64_t lParam) {
    // A minimized window is restored; any other window is shown, with false passed to Show.
    if (IsMinimized()) Restore();
    else Show(false);
    BringToFront();
    // The window may have been hidden by a click on the close button while it was hot.
    if (closeButton != nullptr) {
        // Hot alpha 0 and the normal state clear the leftover hover look before the repaint.
        closeButton->SetHotAlpha(0);
        closeButton->SetState(kit::ControlState::Normal);
        closeButton->Invalidate();
    }
    // A box that waits for the player's answer comes to the front with the window, and a start request
    // starts nothing until it is answered: another road would only ask once more.
    if (kit::Form* box = WaitingBoxOver(*this)) {
        box->BringToFront();
        return;
    }
    LauncherData& data = LauncherData::Instance();
    // A wParam of 1 asks for an update start, which happens only while the run is idle, and lParam
    // 1 becomes StartUpdate's argument. For example, wParam 1 and lParam 0 while idle call
    // StartUpdate(false); wParam 0 only shows the window.
    if (wParam == 1 && IsRunIdle(data.GetRunStatus())) data.StartUpdate(lParam == 1);
}

void MainForm::OnHideToTray() {
    // Only this process's own settings window.
    if (kit::Form* settings = kit::Form::FindByClass("SettingForm")) {
        settings->SendSystemCommand(kit::SystemCommand::Close);
    }
    HideToTray();
}

void MainForm::OnExit() { Close(0); }

void MainForm::OnRefreshTexts() {
    RefreshTitles();
    RefreshGameButton();
    // The version label takes the display version from the current LauncherData snapshot.
    if (textVersion != nullptr) textVersion->SetText(LauncherData::Instance().Snapshot().displayGameVersion);
    RefreshSettingPages();
}

// Each control field is nulled right after its page or list is cleared, so any later handler that
// checks these fields for null skips them.
bool MainForm::OnCloseMessage(int) {
    textVersion = nullptr;
    closeButton = nullptr;
    titleMain = nullptr;
    titleSub = nullptr;
    ClearCarousel();
    scrollLeft = nullptr;
    scrollRight = nullptr;
    ClearNewsTabs();
    tabLabels = nullptr;
    tabPages = nullptr;
    // The asset pages are cleared only when both the game button and the asset tab box were found.
    if (gameButton != nullptr && tabAssets != nullptr) ClearAssetTabs();
    gameButton = nullptr;
    tabAssets = nullptr;
    // ClearPreDlcTabs dereferences tabPreDlc without a check, so this guard is its precondition.
    if (tabPreDlc != nullptr) ClearPreDlcTabs();
    tabPreDlc = nullptr;
    if (posterFrame != nullptr) {
        while (posterFrame->Count() > 0) posterFrame->RemoveAt(0);
    }
    posterFrame = nullptr;
    webView = nullptr;
    webViewDebug = nullptr;
    hoverHint.reset();
    if (jumpLinks != nullptr) jumpLinks->RemoveAll();
    jumpLinks = nullptr;
    trayIcon.reset();
    // From now on messages for the main window are dropped and a second instance no longer finds it.
    LauncherData::Instance().SetMainWindow(platform::kNoWindow);
    // The loop ends after the tasks already queued, so the worker's last messages are not lost.
    kit::QuitUiAfterQueuedTasks();
    return false;
}
