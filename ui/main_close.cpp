#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "ui/main_form.h"

// Without the close choice and the tray, every close exits as MSG_EXIT does.
bool MainForm::OnSystemCommand(kit::SystemCommand command) {
    if (command != kit::SystemCommand::Close) return false;
    OnCloseRequest();
    return true;
}

bool MainForm::OnCloseButton(const kit::Event& event) {
    if (event.sender != nullptr && event.sender->Name() == "btn_close") OnCloseRequest();
    return true;
}

void MainForm::OnCloseRequest() { ChooseShutdownAction(); }

void MainForm::ChooseShutdownAction() { OnExit(); }

void MainForm::OnShutdownOptionChosen(int index) {
    LauncherData& data = LauncherData::Instance();
    data.envConfig.closeToHide = index != 1;
    data.SaveEnvConfig();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    if (index == 1) OnExit();
    else OnHideToTray();
}

void MainForm::BuildTrayIcon() {}

void MainForm::OnTrayNotify(std::uint64_t, std::uint64_t) {}
