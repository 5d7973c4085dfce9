/*
 * Turns dialog requests into MsgBox and OptionsBox forms, shown modally over the owner window. It
 * also records the handles of shown boxes, so WaitingBoxOver can find the newest still-open box
 * over a given form. A request whose owner handle maps to no Form is dropped. Boxes are created on
 * the heap: one that fails to show is deleted at once, and a handle is recorded only after
 * ShowModal succeeds.
 */
#include "ui/dialog_presenter.h"

#include <string>
#include <utility>
#include <vector>

#include "kit/view/form.h"
#include "ui/msg_box.h"
#include "ui/options_box.h"

namespace {

// The boxes shown so far, the latest last; a closed one is no longer found by its handle.
std::vector<platform::WindowHandle>& ShownBoxes() {
    // A function-local static, built on first use. Handles of closed boxes stay in it until
    // WaitingBoxOver prunes them.
    static std::vector<platform::WindowHandle> boxes;
    return boxes;
}

// Shows the box modally over the owner; a box that cannot be shown is deleted and its callback dropped.
void ShowOver(kit::Form* box, kit::Form& owner, kit::DialogResultCallback callback) {
    if (!box->ShowModal(&owner, std::move(callback))) {
        delete box;
        return;
    }
    ShownBoxes().push_back(box->Handle());
}

}  // namespace

kit::Form* WaitingBoxOver(const kit::Form& owner) {
    std::vector<platform::WindowHandle>& boxes = ShownBoxes();
    // First removes handles whose form is gone, which also keeps FromHandle non-null in the loop
    // below. The loop then searches newest to oldest, so with two open boxes over one owner the
    // later one is returned.
    std::erase_if(boxes, [](platform::WindowHandle box) { return kit::Form::FromHandle(box) == nullptr; });
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        kit::Form* box = kit::Form::FromHandle(*it);
        if (box->Owner() == &owner) return box;
    }
    return nullptr;
}

void FormDialogPresenter::ShowMsgBox(MsgBoxRequest request, platform::WindowHandle owner) {
    kit::Form* ownerForm = kit::Form::FromHandle(owner);
    if (ownerForm == nullptr) return;
    auto* box = new MsgBox;
    // The title and the content each choose a key over plain text on their own, through KeyOrText.
    box->title = DialogText::KeyOrText(request.titleKey, request.titleText);
    box->content = DialogText::KeyOrText(request.contentKey, request.contentText);
    // Both buttons show ids when either has a key.
    const bool buttonsAreIds = !request.noKey.empty() || !request.yesKey.empty();
    box->noText = buttonsAreIds ? DialogText{request.noKey, true} : DialogText{request.noText, false};
    box->yesText = buttonsAreIds ? DialogText{request.yesKey, true} : DialogText{request.yesText, false};
    ShowOver(box, *ownerForm, std::move(request.callback));
}

void FormDialogPresenter::ShowOptionsBox(OptionsBoxRequest request, platform::WindowHandle owner) {
    kit::Form* ownerForm = kit::Form::FromHandle(owner);
    if (ownerForm == nullptr) return;
    auto* box = new OptionsBox;
    // Every text of an options box is a language id; there is no plain-text form.
    box->content = DialogText{request.contentKey, true};
    box->groupName = request.groupName;
    for (const std::string& key : request.optionKeys) box->options.push_back(DialogText{key, true});
    box->currentIndex = request.selectedIndex;
    box->buttonText = DialogText{request.buttonKey, true};
    DialogResultCallback callback = std::move(request.callback);
    // The wrapper passes only a chosen index to the caller. A result equal to
    // OptionsBox::kDismissed, or an empty callback, means no call is made.
    ShowOver(box, *ownerForm, [callback = std::move(callback)](int result) {
        if (callback && result != OptionsBox::kDismissed) callback(result);
    });
}
