#include "ui/msg_box.h"

#include "kit/model/skin_window.h"
#include "kit/model/text_controls.h"

void CloseDialogWithResult(kit::Form& dialog, int result) {
    if (kit::Form* owner = dialog.Owner()) {
        owner->EnableWindow(true);
        owner->BringToFront();
    }
    dialog.Close(result);
}

void MsgBox::BuildWindow() {
    Window()->Root()->AttachBubbledEvent(kit::EventType::Click,
                                         [this](const kit::Event& event) { return OnClick(event); });
    if (auto* label = Find<kit::Label>("title")) title.ShowIn(*label);
    if (auto* label = Find<kit::Label>("content")) content.ShowIn(*label);
    auto* yes = Find<kit::Button>("btn_yes");
    auto* no = Find<kit::Button>("btn_no");
    if (yes == nullptr || no == nullptr) return;
    yesText.ShowIn(*yes);
    noText.ShowIn(*no);
    // A button whose shown text is empty (an id without a language text too) is hidden.
    yes->SetVisible(!yes->GetText().empty());
    no->SetVisible(!no->GetText().empty());
    if (yes->IsVisible()) Window()->SetFocus(yes);
    else if (no->IsVisible()) Window()->SetFocus(no);
}

bool MsgBox::OnClick(const kit::Event& event) {
    const std::string& name = event.sender != nullptr ? event.sender->Name() : std::string();
    if (name == "btn_yes") OnConfirm();
    else if (name == "btn_no" || name == "btn_close") OnCancel();
    return true;
}

void MsgBox::OnConfirm() { CloseWithResult(1); }

void MsgBox::OnCancel() { CloseWithResult(0); }

void MsgBox::CloseWithResult(int result) { CloseDialogWithResult(*this, result); }

bool MsgBox::OnSystemCommand(kit::SystemCommand command) {
    if (command != kit::SystemCommand::Close) return false;
    OnCancel();
    return true;
}

// Esc cancels and is reported handled, so nothing else acts on it; Enter and space go on to the focused
// button, which then acts once.
bool MsgBox::OnKeyDownMessage(int key) {
    if (key != kit::kKeyEscape) return false;
    OnCancel();
    return true;
}
