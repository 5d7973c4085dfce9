#include "ui/dialog_presenter.h"

#include <utility>

#include "kit/view/form.h"
#include "ui/msg_box.h"
#include "ui/options_box.h"

namespace {

// Shows the box modally over the owner; a box that cannot be shown is deleted and its callback dropped.
void ShowOver(kit::Form* box, kit::Form& owner, kit::DialogResultCallback callback) {
    if (!box->ShowModal(&owner, std::move(callback))) delete box;
}

}  // namespace

void FormDialogPresenter::ShowMsgBox(MsgBoxRequest request, platform::WindowHandle owner) {
    kit::Form* ownerForm = kit::Form::FromHandle(owner);
    if (ownerForm == nullptr) return;
    auto* box = new MsgBox;
    box->titleIsId = !request.titleKey.empty();
    box->title = box->titleIsId ? request.titleKey : request.titleText;
    box->contentIsId = !request.contentKey.empty();
    box->content = box->contentIsId ? request.contentKey : request.contentText;
    box->buttonsAreIds = !request.noKey.empty() || !request.yesKey.empty();
    box->noText = box->buttonsAreIds ? request.noKey : request.noText;
    box->yesText = box->buttonsAreIds ? request.yesKey : request.yesText;
    ShowOver(box, *ownerForm, std::move(request.callback));
}

void FormDialogPresenter::ShowOptionsBox(OptionsBoxRequest request, platform::WindowHandle owner) {
    kit::Form* ownerForm = kit::Form::FromHandle(owner);
    if (ownerForm == nullptr) return;
    auto* box = new OptionsBox;
    box->contentIsId = true;
    box->content = request.contentKey;
    box->groupName = request.groupName;
    box->optionsAreIds = true;
    box->options = request.optionKeys;
    box->currentIndex = request.selectedIndex;
    box->buttonIsId = true;
    box->buttonText = request.buttonKey;
    DialogResultCallback callback = std::move(request.callback);
    ShowOver(box, *ownerForm, [callback = std::move(callback)](int result) {
        if (callback && result != OptionsBox::kDismissed) callback(result);
    });
}
