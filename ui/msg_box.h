#pragma once

#include <string>

#include "kit/model/event.h"
#include "kit/view/form.h"
#include "ui/dialog_text.h"

// The skinned modal message window: a title, a content text and up to two buttons. Opened only by the
// dialog presenter, which fills the fields and shows it modally; the result (1 yes, 0 no, Esc or the
// system close) travels through the modal call's callback.
class MsgBox : public kit::Form {
public:
    std::string WindowClassName() const override { return "MsgBox"; }
    std::string SkinFolder() const override { return "msgbox"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    // The box's own title when it is a text id; else the owner's (the game's title).
    std::string TitleTextId() const override { return title.isId ? title.text : std::string(); }
    void BuildWindow() override;
    bool OnSystemCommand(kit::SystemCommand command) override;
    bool OnKeyDownMessage(int key) override;
    void CloseWithResult(int result) override;

    bool OnClick(const kit::Event& event);
    void OnConfirm();
    void OnCancel();

    DialogText title;
    DialogText content;
    DialogText noText;   // of btn_no; hidden when its text is empty
    DialogText yesText;  // of btn_yes; likewise
};

// Re-enables and focuses the dialog's owner, then closes the dialog with the result: the close every
// modal dialog of the launcher shares.
void CloseDialogWithResult(kit::Form& dialog, int result);
