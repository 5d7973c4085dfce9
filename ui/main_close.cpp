#include <vector>

#include "core/launcher_data.h"
#include "core/run_status.h"
#include "core/window_messages.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "ui/main_form.h"

namespace {

// The tray's mouse messages, as the low word of MSG_TRAY_NOTIFY's lParam.
constexpr std::uint64_t kTrayDoubleClick = 515;      // WM_LBUTTONDBLCLK
constexpr std::uint64_t kTrayRightButtonDown = 516;  // WM_RBUTTONDOWN

// Closing now interrupts nothing: no run in progress and no pre-download job.
bool NothingToInterrupt() {
    RunStatus status = LauncherData::Instance().GetRunStatus();
    return IsRunIdle(status) && status.preDownloadPhase == PreDownloadNoJob;
}

}  // namespace

bool MainForm::OnSystemCommand(kit::SystemCommand command) {
    if (command != kit::SystemCommand::Close) return false;
    OnCloseRequest();
    return true;
}

bool MainForm::OnCloseButton(const kit::Event& event) {
    if (event.sender != nullptr && event.sender->Name() == "btn_close") OnCloseRequest();
    return true;
}

void MainForm::OnCloseRequest() {
    LauncherData& data = LauncherData::Instance();
    if (data.Snapshot().envConfig.closeToHide || NothingToInterrupt()) {
        ChooseShutdownAction();
        return;
    }
    data.ShowMsgBox(platform::kNoWindow, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL",
                    "STRING_CONFIRM", ToWeakFunction<int>([this](int result) {
                        if (result != 0) ChooseShutdownAction();
                    }));
}

void MainForm::ChooseShutdownAction() {
    LauncherData& data = LauncherData::Instance();
    if (data.firstRun && data.askCloseBehaviour) {
        data.askCloseBehaviour = false;
        data.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                            {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM",
                            ToWeakFunction<int>([this](int index) { OnShutdownOptionChosen(index); }));
        return;
    }
    if (data.Snapshot().envConfig.closeToHide) OnHideToTray();
    else OnExit();
}

void MainForm::OnShutdownOptionChosen(int index) {
    LauncherData& data = LauncherData::Instance();
    // With close-to-hide set before this choice the close skipped the download confirmation.
    EnvConfig settings = data.Snapshot().envConfig;
    const bool confirmationSkipped = settings.closeToHide;
    settings.closeToHide = index != 1;
    data.SetSettings(settings);
    data.SaveEnvConfig();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    if (index != 1) {
        OnHideToTray();
        return;
    }
    if (!confirmationSkipped || NothingToInterrupt()) {
        OnExit();
        return;
    }
    data.ShowMsgBox(platform::kNoWindow, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL",
                    "STRING_CONFIRM", ToWeakFunction<int>([this](int result) {
                        if (result != 0) OnExit();
                    }));
}

void MainForm::BuildTrayIcon() {
    trayIcon = std::make_unique<kit::TrayIcon>();
    trayIcon->SetIconFromSkin("main/img_icon_24x24.png");
    trayIcon->SetDoubleClickHandler([this] { OnTrayNotify(0, kTrayDoubleClick); });
    ClearTrayMenu();
    // Taken once, in the language of the start.
    const kit::LanguageTable& language = Window()->GetSkin().Language();
    AddTrayMenuItem(MSG_SHOW_WINDOW, language.GetText("STRING_NOTIFYTRAY_OPEN"));
    AddTrayMenuItem(MSG_EXIT, language.GetText("STRING_NOTIFYTRAY_EXIT"));
    // Without a tray on the desktop there is no icon; hiding then minimises the window.
    trayIcon->Show();
}

void MainForm::AddTrayMenuItem(std::uint32_t commandId, const std::string& text) {
    if (trayIcon == nullptr) return;
    trayMenuTexts.emplace(commandId, text);
    std::vector<kit::TrayIcon::MenuItem> items;
    for (const auto& [id, itemText] : trayMenuTexts) {
        // Posted through the window directory, which names this process as the sender: the choice counts as
        // the launcher's own, as a message from outside never can. The tray lives no longer than this window.
        items.push_back({itemText, [this, id = id] { PostMessage(id); }});
    }
    trayIcon->SetMenu(std::move(items));
}

void MainForm::ClearTrayMenu() {
    trayMenuTexts.clear();
    if (trayIcon != nullptr) trayIcon->SetMenu({});
}

void MainForm::OnTrayNotify(std::uint64_t, std::uint64_t lParam) {
    if (trayIcon == nullptr) return;
    const std::uint64_t mouseMessage = lParam & 0xFFFF;
    if (mouseMessage == kTrayDoubleClick) {
        OnShowWindow(0, 0);
    } else if (mouseMessage == kTrayRightButtonDown && !trayMenuTexts.empty()) {
        // The menu opens over whatever is in front; a hidden window stays hidden.
        trayIcon->ShowMenuAtCursor();
    }
}
