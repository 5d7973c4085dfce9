/*
 * Builds and places the pre-download details panel. BuildWindow finds the three labels and gives
 * them placeholder texts. ShowAt creates the panel under the window of class Launcher, places it
 * with PopupPosition using the panel's own built size, shows it and fills the texts. UpdateSize
 * and UpdateTimeAndSpeed replace the texts later, and each update skips a label the skin lacks.
 */
#include "ui/predlc_popup_form.h"

#include <algorithm>
#include <cmath>

#include "kit/model/text_controls.h"

void PreDlcPopupForm::BuildWindow() {
    textSize_ = Find<kit::Label>("text_dlc_size");
    textTime_ = Find<kit::Label>("text_dlc_time");
    textSpeed_ = Find<kit::Label>("text_dlc_speed");
    if (textSize_ != nullptr) textSize_->SetText("(0.00GB/0.00GB)");
    if (textTime_ != nullptr) textTime_->SetText("00:00:00");
    if (textSpeed_ != nullptr) textSpeed_->SetText("0.00MB/S");
}

// The panel never took the focus, so there is none to give back.
void PreDlcPopupForm::CloseWithResult(int result) { Close(result); }

bool PreDlcPopupForm::ShowAt(const kit::Rect& anchor, const std::string& sizeText, const std::string& timeText,
                             const std::string& speedText) {
    kit::Form* main = kit::Form::FindByClass("Launcher");
    if (main == nullptr || !Create(main)) return false;
    kit::Rect mainRect = main->WindowRect();
    kit::Rect own = WindowRect();
    // The panel's size is read after Create, so the position uses the size the skin gave it.
    kit::Point at = PopupPosition(mainRect, anchor, {own.Width(), own.Height()}, main->DisplayScalePercent());
    MoveTo(at.x, at.y);
    Show(false);
    UpdateSize(sizeText);
    UpdateTimeAndSpeed(timeText, speedText);
    return true;
}

void PreDlcPopupForm::UpdateSize(const std::string& sizeText) {
    if (textSize_ != nullptr) textSize_->SetText(sizeText);
}

void PreDlcPopupForm::UpdateTimeAndSpeed(const std::string& timeText, const std::string& speedText) {
    if (textTime_ != nullptr) textTime_->SetText(timeText);
    if (textSpeed_ != nullptr) textSpeed_->SetText(speedText);
}

int PopupMargin(int displayScalePercent) {
    // A missing or 100 percent scale needs no scaling, so the margin stays 5.
    if (displayScalePercent <= 0 || displayScalePercent == 100) return 5;
    return kit::ScaleByPercent(5, displayScalePercent);
}

// At 200 percent: main right 800, top 100, anchor top 300, panel 200 by 80 and margin 10 give x =
// 1600-400-10 = 1190 and y = 200+600-10-160 = 630, returned as (595, 315).
kit::Point PopupPosition(const kit::Rect& mainWindow, const kit::Rect& anchor, kit::Size panel,
                         int displayScalePercent) {
    const int scale = displayScalePercent > 0 ? displayScalePercent : 100;
    const int margin = PopupMargin(scale);
    auto device = [scale](int logical) { return kit::ScaleByPercent(logical, scale); };
    int x = device(mainWindow.right) - device(panel.width) - margin;
    int y = device(mainWindow.top) + device(anchor.top) - margin - device(panel.height);
    auto logical = [scale](int devicePixels) { return static_cast<int>(std::lround(devicePixels * 100.0 / scale)); };
    return {std::max(0, logical(x)), std::max(0, logical(y))};
}
