/*
 * Builds the single-choice dialog's controls from the fields its creator set, tracks the selected
 * option and closes through CloseDialogWithResult. Each radio option carries its list index as its
 * data id, and OnOptionSelect turns that id back into currentIndex. The button and the system
 * close hand currentIndex on, while Esc and btn_close close with kDismissed.
 */
#include "ui/options_box.h"

#include <charconv>
#include <memory>

#include "kit/model/box.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_controls.h"
#include "ui/msg_box.h"

void OptionsBox::BuildWindow() {
    Window()->Root()->AttachBubbledEvent(kit::EventType::Click,
                                         [this](const kit::Event& event) { return OnClick(event); });
    if (auto* label = Find<kit::Label>("content")) content.ShowIn(*label);
    // Options are built only when the skin has option_vlist; without it, currentIndex keeps its
    // preset value.
    if (auto* list = Find<kit::Box>("option_vlist")) AddOptions(*list);
    auto* ok = Find<kit::Button>("btn_ok");
    // Without btn_ok, the box shows no button text and sets no focus.
    if (ok == nullptr) return;
    buttonText.ShowIn(*ok);
    Window()->SetFocus(ok);
}

void OptionsBox::AddOptions(kit::Box& list) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto option = std::make_unique<kit::Option>();
        option->SetClass("btn_radio");
        option->SetGroup(groupName);
        options[i].ShowIn(*option);
        // Option i is placed at position i, so the list order matches the options vector.
        kit::Option* placed = static_cast<kit::Option*>(list.AddAt(std::move(option), i));
        // Only the option whose index equals currentIndex starts selected: with currentIndex 1 and
        // three options, only the second one is.
        placed->Selected(static_cast<int>(i) == currentIndex, false);
        // The index as text, for example "2", is how OnOptionSelect learns which option was
        // picked.
        placed->SetDataId(std::to_string(i));
        placed->AttachEvent(kit::EventType::Select, [this](const kit::Event& event) { return OnOptionSelect(event); });
    }
}

bool OptionsBox::OnOptionSelect(const kit::Event& event) {
    if (event.sender == nullptr) return true;
    const std::string& id = event.sender->DataId();
    int index = 0;
    // An id that does not parse as an integer leaves currentIndex unchanged.
    if (std::from_chars(id.data(), id.data() + id.size(), index).ec == std::errc()) currentIndex = index;
    return true;
}

bool OptionsBox::OnClick(const kit::Event& event) {
    const std::string& name = event.sender != nullptr ? event.sender->Name() : std::string();
    if (name == "btn_ok") OnConfirm();
    else if (name == "btn_close") CloseWithResult(kDismissed);
    return true;
}

void OptionsBox::OnConfirm() { CloseWithResult(currentIndex); }

void OptionsBox::CloseWithResult(int result) { CloseDialogWithResult(*this, result); }

bool OptionsBox::OnSystemCommand(kit::SystemCommand command) {
    if (command != kit::SystemCommand::Close) return false;
    // Closing from the system menu confirms the current choice rather than dismissing the box.
    OnConfirm();
    return true;
}

bool OptionsBox::OnKeyDownMessage(int key) {
    if (key != kit::kKeyEscape) return false;
    CloseWithResult(kDismissed);
    return true;
}
