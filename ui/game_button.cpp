#include "ui/main_form.h"

// The game button and the check page come with the asset pages; until they are built there is no
// button to refresh and no page to show progress on.
bool MainForm::OnGameButton(const kit::Event&) { return true; }

void MainForm::RefreshGameButton() {}

void MainForm::ShowCheckProgress(std::uint64_t, std::uint64_t) {}
