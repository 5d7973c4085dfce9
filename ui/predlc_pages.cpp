#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "ui/main_form.h"

// No pre-download page is built yet: the game's queries are answered as with no page.
void MainForm::BuildPreDlcTabs() {}

void MainForm::ClearPreDlcTabs() { tabPreDlc->RemoveAll(); }

void MainForm::OnPreDlcPage(std::uint64_t, std::uint64_t) {}

void MainForm::OnPreDlcTick() {}

void MainForm::ShowPreDlcDownloadSpeed(std::uint64_t, std::uint64_t) {}

void MainForm::ShowPreDlcDownloadProgress(std::uint64_t, std::uint64_t) {}

void MainForm::ShowPreDlcDownloadPaused(std::uint64_t) {}

void MainForm::AnswerGamePreDlcQuery() { LauncherData::Instance().SendToGameWindow(MSG_PREDLC_STATUS, 0, 0); }

void MainForm::AnswerGameProgressQuery() { LauncherData::Instance().SendToGameWindow(MSG_PREDLC_PROGRESS, 0, 0); }

void MainForm::AnswerGameSpeedQuery() { LauncherData::Instance().SendToGameWindow(MSG_PREDLC_SPEED, 0, 0); }
