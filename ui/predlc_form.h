#pragma once

#include <string>

#include "kit/model/event.h"
#include "kit/view/form.h"

namespace kit {
class Label;
}

// The confirmation before a new pre-download starts: what it is for, the space it needs and the free space
// where it goes. Modal over the main window; the result (1 confirm, 0 cancel) reaches the callback after
// the window has closed.
class PreDlcForm : public kit::Form {
public:
    explicit PreDlcForm(kit::DialogResultCallback resultCallback) : resultCallback_(std::move(resultCallback)) {}

    std::string WindowClassName() const override { return "PreDlcForm"; }
    std::string SkinFolder() const override { return "predlc"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    void BuildWindow() override;
    bool OnSystemCommand(kit::SystemCommand command) override;
    // Esc cancels and Enter confirms; every key also goes on to the focused control.
    bool OnKeyDownMessage(int key) override;

    // The needed size of the offered pre-download and the free space of the pre-download folder's disk.
    void ShowSpace();

private:
    bool OnClick(const kit::Event& event);
    void OnConfirm() { Answer(1); }
    void OnCancel() { Answer(0); }
    // Closes and posts the result, once: a key and the button it presses give one answer.
    void Answer(int result);
    // Arabic reads each row value first from the left and ends with its title at the right edge.
    void MirrorRow(const char* rowName, const char* titleName);

    kit::Label* textSizeValue_ = nullptr;
    kit::Label* textSpaceValue_ = nullptr;
    kit::DialogResultCallback resultCallback_;
    bool answered_ = false;
};
