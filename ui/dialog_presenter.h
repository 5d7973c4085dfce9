#pragma once

#include "core/dialog_requests.h"

namespace kit {
class Form;
}

// Shows the engine's and the windows' dialog requests on the UI thread: a MsgBox or an OptionsBox, modal
// over the owner window. A request whose owner is not an open window of this process, or whose box
// cannot be built, is dropped with its callback; otherwise the callback gets the player's answer once,
// after the box has closed.
class FormDialogPresenter : public DialogPresenter {
public:
    void ShowMsgBox(MsgBoxRequest request, platform::WindowHandle owner) override;
    void ShowOptionsBox(OptionsBoxRequest request, platform::WindowHandle owner) override;
};

// The box the presenter opened last over the owner that still waits for its answer, or null. UI thread.
kit::Form* WaitingBoxOver(const kit::Form& owner);
