#pragma once

#include <string>
#include <vector>

#include "kit/model/event.h"
#include "kit/view/form.h"
#include "ui/dialog_text.h"

// The modal single-choice dialog: a question, radio options built from a list and one button. Opened
// only by the dialog presenter. The button and the system close deliver the chosen index through the
// modal call's callback; Esc dismisses the box without a result.
class OptionsBox : public kit::Form {
public:
    // The close result of a dismissed box: the presenter hands no result on.
    static constexpr int kDismissed = -1;

    std::string WindowClassName() const override { return "OptionsBox"; }
    std::string SkinFolder() const override { return "optionsbox"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    void BuildWindow() override;
    bool OnSystemCommand(kit::SystemCommand command) override;
    bool OnKeyDownMessage(int key) override;
    void CloseWithResult(int result) override;

    bool OnClick(const kit::Event& event);
    bool OnOptionSelect(const kit::Event& event);
    void OnConfirm();

    DialogText content;
    std::string groupName;
    std::vector<DialogText> options;
    int currentIndex = 0;  // the selected option; the creator sets the one to preselect
    DialogText buttonText;

private:
    void AddOptions(kit::Box& list);
};
