#include "ui/main_form.h"

// No asset page is built yet, so the download rows have no page to reach.
void MainForm::BuildAssetTabs() {}

void MainForm::ClearAssetTabs() { tabAssets->RemoveAll(); }

void MainForm::ShowAssetDownloadSpeed(std::uint64_t, std::uint64_t) {}

void MainForm::ShowAssetDownloadProgress(std::uint64_t, std::uint64_t) {}

void MainForm::ShowAssetDownloadPaused(std::uint64_t) {}
