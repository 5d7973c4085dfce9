/*
 * Gives the main window's three asset pages their behaviour: the install-folder page, the download
 * page and the check page. Init looks up each page's controls by name after the page has been
 * filled from its template, clears them and attaches click handlers. Uninit nulls the cached
 * pointers, so later calls through them do nothing. Refresh resets a page when it becomes current.
 * MainForm's message handlers write the download page through ShowProgress, ShowSpeed and
 * ShowPaused, and its pause button stays disabled after a click until ShowPaused or Refresh
 * enables it again.
 */
#include "ui/asset_pages.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/language_codes.h"
#include "core/launcher_data.h"
#include "download/telemetry_actions.h"
#include "kit/model/language_table.h"
#include "kit/model/text_utils.h"
#include "kit/view/form.h"
#include "ui/setup_path_form.h"
#include "util/files.h"
#include "util/strings.h"

namespace MainComponents {
namespace {

constexpr int kTurkishLanguageIndex = 10;

// True when the configured language code maps to kTurkishLanguageIndex; PercentText then puts the
// percent sign before the number instead of after it.
bool TurkishShown() {
    return LanguageIndexOf(LauncherData::Instance().Snapshot().envConfig.languageCode) == kTurkishLanguageIndex;
}

// A language text used as a format with one placeholder.
std::string FormatLanguageText(const char* textId, const std::string& value) {
    // Looks the id up in the current language table on every call, so a language switch shows at
    // the next update; the value fills the text's single placeholder.
    return kit::FillPlaceholders(kit::LanguageTable::Current().GetText(textId), {value});
}

// A negative byte count shows as zero instead of wrapping to a huge unsigned size: -5 becomes 0.
std::string SizeText(int64_t bytes) { return FormatSize(static_cast<uint64_t>(std::max<int64_t>(bytes, 0))); }

// The percent has two decimals and is padded to width five, so 5 gives " 5.00". The result is "
// 5.00% (done/total)" normally and "% 5.00 (done/total)" in Turkish.
std::string PercentText(float percent, int64_t doneBytes, int64_t totalBytes, bool turkish) {
    char number[64];
    std::snprintf(number, sizeof number, "%5.2f", static_cast<double>(percent));
    std::string sizes = " (" + SizeText(doneBytes) + "/" + SizeText(totalBytes) + ")";
    return turkish ? "%" + std::string(number) + sizes : std::string(number) + "%" + sizes;
}

}  // namespace

// The label starts out showing the current game folder. Only the handler is kept for the button,
// not a pointer to it.
void TabAssetSetup::Init() {
    pathLabel_ = Find<kit::Label>("text_set_path");
    if (pathLabel_ != nullptr) pathLabel_->SetText(LauncherData::Instance().GameFolder());
    if (auto* button = Find<kit::Button>("btn_set_path")) {
        button->AttachEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnSetPathClick(event); });
    }
}

// Only the label pointer is dropped; Refresh then does nothing.
void TabAssetSetup::Uninit() { pathLabel_ = nullptr; }

void TabAssetSetup::Refresh() {
    if (pathLabel_ != nullptr) pathLabel_->SetText(LauncherData::Instance().GameFolder());
}

// Clicks from any control other than btn_set_path are ignored, as is the case with no main form.
// The dialog is deleted here only when ShowModal returns false. Its result goes to
// OnSetupPathResult through a weak function tied to this page.
bool TabAssetSetup::OnSetPathClick(const kit::Event& event) {
    if (event.sender == nullptr || event.sender->Name() != "btn_set_path") return true;
    kit::Form* mainForm = kit::Form::FromHandle(LauncherData::Instance().mainWindow);
    if (mainForm == nullptr) return true;
    auto* dialog = new SetupPathForm();
    if (!dialog->ShowModal(mainForm, ToWeakFunction<int>([this](int result) { OnSetupPathResult(result); }))) {
        delete dialog;
    }
    return true;
}

// A result of 0 does nothing. Any other result creates the game folder and then calls
// StartUpdate(false). It sends the same install reports as the game button's STRING_GET_GAME
// action, which instead passes true.
void TabAssetSetup::OnSetupPathResult(int result) {
    if (result == 0) return;
    LauncherData& data = LauncherData::Instance();
    CreateDirectories(data.GameFolder());
    data.StartUpdate(false);
    data.ReportLauncherDetail(kDetailInstallStarted, "", "", "");
    data.ReportUiClick("click_button", "install");
    data.ReportLauncherStep("", "", "", "", "install", false);
}

// Every label starts empty and the bar at 0, so no earlier numbers show before the first message.
void TabAssetDownload::Init() {
    infoLabel_ = Find<kit::Label>("text_download_info");
    timeLabel_ = Find<kit::Label>("text_download_time");
    speedLabel_ = Find<kit::Label>("text_download_speed");
    progress_ = Find<kit::Progress>("progress");
    controlButton_ = Find<kit::Button>("btn_download_ctrl");
    for (kit::Label* label : {infoLabel_, timeLabel_, speedLabel_}) {
        if (label != nullptr) label->SetText("");
    }
    if (progress_ != nullptr) progress_->SetValue(0);
    if (controlButton_ != nullptr) {
        controlButton_->AttachEvent(kit::EventType::Click,
                                    [this](const kit::Event& event) { return OnPauseClick(event); });
    }
}

// Nulls every cached control, so the Show methods, which check each pointer, do nothing
// afterwards.
void TabAssetDownload::Uninit() {
    infoLabel_ = timeLabel_ = speedLabel_ = nullptr;
    progress_ = nullptr;
    controlButton_ = nullptr;
}

// A run that starts or resumes without a pause message of its own (a batch abandoned while paused, a
// resume from elsewhere) must not keep the old button look or a button that no message will enable.
void TabAssetDownload::Refresh() {
    if (infoLabel_ != nullptr) infoLabel_->SetText(" ");
    if (speedLabel_ != nullptr) speedLabel_->SetText("");
    // The time label shows the waiting text until the first speed message replaces it.
    if (timeLabel_ != nullptr) timeLabel_->SetText(kit::LanguageTable::Current().GetText("STRING_RESOURCE_WAITING"));
    if (controlButton_ != nullptr) {
        // Enabled here as well, because OnPauseClick disables the button and otherwise only a
        // pause message enables it again.
        controlButton_->SetEnabled(true);
        ShowControlButton(LauncherData::Instance().GetRunStatus().downloadPaused);
    }
}

void TabAssetDownload::ShowProgress(int64_t totalBytes, int64_t doneBytes) {
    // A done count above the total is ignored, and the last shown values stay. A total of 0 or
    // less counts as complete, which is 100%. Example: total 200 and done 50 give a fraction of
    // 0.25, which is 25%.
    if (totalBytes < doneBytes) return;
    float fraction = totalBytes <= 0 ? 1.0f : static_cast<float>(doneBytes) / static_cast<float>(totalBytes);
    float percent = fraction * 100.0f;
    if (infoLabel_ != nullptr) {
        RunStatus status = LauncherData::Instance().GetRunStatus();
        // The text id depends on whether the current run is on the launcher's road or is
        // downloading the game's assets.
        bool launcherFiles = IsLauncherRoad(status);
        std::string percentText = PercentText(percent, doneBytes, totalBytes, TurkishShown());
        infoLabel_->SetText(
            FormatLanguageText(launcherFiles ? "STRING_DOWNLOAD_LAUNCHER" : "STRING_DOWNLOAD_ASSET", percentText));
    }
    if (progress_ != nullptr) {
        progress_->SetValue(percent);
        progress_->Invalidate();
    }
}

void TabAssetDownload::ShowSpeed(int32_t remainingSeconds, int32_t bytesPerSecond) {
    // The speed goes through SizeText, so a negative value shows as zero bytes; the remaining time
    // is formatted by FormatDuration.
    if (speedLabel_ != nullptr)
        speedLabel_->SetText(FormatLanguageText("STRING_DOWNLOAD_SPEED", SizeText(bytesPerSecond)));
    if (timeLabel_ != nullptr) {
        timeLabel_->SetText(FormatLanguageText("STRING_DOWNLOAD_TIME", FormatDuration(remainingSeconds)));
    }
}

void TabAssetDownload::ShowPaused(int64_t paused) {
    // Only a paused value of 1 counts as paused; any other value shows the pause look. The button
    // is re-enabled after the click that disabled it.
    if (controlButton_ != nullptr) {
        controlButton_->SetEnabled(true);
        ShowControlButton(paused == 1);
    }
    // While paused, the speed shows a fixed 0.00KB instead of the last measured value.
    if (paused == 1 && speedLabel_ != nullptr)
        speedLabel_->SetText(FormatLanguageText("STRING_DOWNLOAD_SPEED", "0.00KB"));
}

// The on-screen rect is read before SetClass changes the look. A width or height of 0, from a
// button not yet laid out, falls back to the button's declared length. Both callers check that
// controlButton_ is non-null before calling.
void TabAssetDownload::ShowControlButton(bool paused) {
    const kit::Rect& shown = controlButton_->GetRect();
    kit::Length width = shown.Width() > 0 ? kit::Length::Fixed(shown.Width()) : controlButton_->Width();
    kit::Length height = shown.Height() > 0 ? kit::Length::Fixed(shown.Height()) : controlButton_->Height();
    controlButton_->SetClass(paused ? "btn_continue" : "btn_pause");
    controlButton_->SetFixedWidth(width);
    controlButton_->SetFixedHeight(height);
}

bool TabAssetDownload::OnPauseClick(const kit::Event& event) {
    // Clicks from other controls, and clicks after Uninit, are ignored.
    if (event.sender != controlButton_ || controlButton_ == nullptr) return true;
    // The button stays disabled until ShowPaused or Refresh, so repeated clicks cannot toggle the
    // pause again before a pause message arrives.
    controlButton_->SetEnabled(false);
    LauncherData::Instance().TogglePause();
    return true;
}

void TabAssetCheck::Init() {
    countLabel_ = Find<kit::Label>("text_check_asset");
    progress_ = Find<kit::Progress>("progress");
    // Both start out empty and at 0; MainForm fills them through CountLabel and Bar.
    if (countLabel_ != nullptr) countLabel_->SetText("");
    if (progress_ != nullptr) progress_->SetValue(0);
}

void TabAssetCheck::Uninit() {
    countLabel_ = nullptr;
    progress_ = nullptr;
}

}  // namespace MainComponents
