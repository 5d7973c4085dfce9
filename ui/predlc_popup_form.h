#pragma once

#include <string>

#include "kit/model/geometry.h"
#include "kit/view/form.h"

namespace kit {
class Label;
}

// The details panel above the pre-download area while the pointer is over it: sizes, remaining time and
// speed. It is not modal and never takes the focus or activation from the main window.
class PreDlcPopupForm : public kit::Form {
public:
    std::string WindowClassName() const override { return "PreDlcPopupForm"; }
    std::string SkinFolder() const override { return "predlc"; }
    std::string SkinFileName() const override { return "popup_skin.xml"; }
    std::string TitleTextId() const override { return "STRING_PREDLC_TITLE"; }
    bool IsPopup() const override { return true; }
    void BuildWindow() override;
    void CloseWithResult(int result) override;

    // Creates the panel owned by the main window and shows it above the anchor (the pre-download area's
    // rectangle inside the main window's panel), with its texts. False when there is no main window or the
    // panel cannot be built; the caller then deletes the object.
    bool ShowAt(const kit::Rect& anchor, const std::string& sizeText, const std::string& timeText,
                const std::string& speedText);
    void UpdateSize(const std::string& sizeText);
    void UpdateTimeAndSpeed(const std::string& timeText, const std::string& speedText);

private:
    kit::Label* textSize_ = nullptr;
    kit::Label* textTime_ = nullptr;
    kit::Label* textSpeed_ = nullptr;
};

// The gap between the panel and the main window's right edge and the pre-download area: 5 pixels scaled
// for the display, to the nearest whole device pixel.
int PopupMargin(int displayScalePercent);
// The panel's top-left corner (all in device-independent pixels): its right edge the scaled margin inside
// the main window's right edge, its bottom the scaled margin above the anchor's top, reckoned in device
// pixels as the display shows them; never left of or above the screen's origin.
kit::Point PopupPosition(const kit::Rect& mainWindow, const kit::Rect& anchor, kit::Size panel,
                         int displayScalePercent);
