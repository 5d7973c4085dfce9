/*
 * Carries message-box and options-box requests from either thread to one process-wide presenter on
 * the UI thread. LauncherData's Show calls pack their arguments into a request and post it. On the
 * UI thread, PresentMsgBox and PresentOptionsBox choose the owner window and call the presenter
 * current at that moment. The player's answer comes back as another UI-thread task through
 * PostDialogResult.
 */
#include "core/dialog_requests.h"

#include <mutex>
#include <utility>

#include "core/launcher_data.h"
#include "kit/base/thread_manager.h"

namespace {

// Without the UI there is no box to show: the request is dropped.
class NoBoxPresenter : public DialogPresenter {
public:
    void ShowMsgBox(MsgBoxRequest, platform::WindowHandle) override {}
    void ShowOptionsBox(OptionsBoxRequest, platform::WindowHandle) override {}
};

// The presenter starts as NoBoxPresenter and is never null afterwards.
struct PresenterSlot {
    std::mutex lock;
    std::shared_ptr<DialogPresenter> presenter = std::make_shared<NoBoxPresenter>();
};

// A function-local static is made on first use, so it exists even before any presenter is set.
PresenterSlot& Slot() {
    static PresenterSlot slot;
    return slot;
}

// Hands out a copy of the pointer under the lock. The presenter then stays alive for the whole
// show call even if SetDialogPresenter replaces it meanwhile, and the lock is not held while a box
// shows.
std::shared_ptr<DialogPresenter> CurrentPresenter() {
    std::lock_guard<std::mutex> hold(Slot().lock);
    return Slot().presenter;
}

// A given owner wins. Otherwise the request's LauncherData is used (the singleton when data is
// null) for its mainWindow, which may itself be kNoWindow.
platform::WindowHandle OwnerOf(platform::WindowHandle owner, LauncherData* data) {
    if (owner != platform::kNoWindow) return owner;
    LauncherData& launcher = data != nullptr ? *data : LauncherData::Instance();
    return launcher.mainWindow;
}

}  // namespace

void SetDialogPresenter(std::shared_ptr<DialogPresenter> presenter) {
    std::lock_guard<std::mutex> hold(Slot().lock);
    Slot().presenter = presenter ? std::move(presenter) : std::make_shared<NoBoxPresenter>();
}

void PresentMsgBox(MsgBoxRequest request) {
    platform::WindowHandle owner = OwnerOf(request.owner, request.data);
    // The request is dropped here, so its callback is destroyed without running.
    if (owner == platform::kNoWindow) return;
    CurrentPresenter()->ShowMsgBox(std::move(request), owner);
}

void PresentOptionsBox(OptionsBoxRequest request) {
    platform::WindowHandle owner = OwnerOf(request.owner, request.data);
    if (owner == platform::kNoWindow) return;
    CurrentPresenter()->ShowOptionsBox(std::move(request), owner);
}

void PostDialogResult(DialogResultCallback callback, int result) {
    if (!callback) return;
    // The callback is moved into the task and the result copied, so nothing refers back to the
    // caller.
    kit::ThreadManager::PostTask(kit::kThreadUi, [callback = std::move(callback), result] { callback(result); });
}

void LauncherData::ShowMsgBox(platform::WindowHandle owner, const std::string& titleKey, const std::string& contentKey,
                              const std::string& noKey, const std::string& yesKey, DialogResultCallback callback) {
    ShowMsgBoxEx(owner, titleKey, "", contentKey, "", noKey, yesKey, "", "", std::move(callback));
}

void LauncherData::ShowMsgBoxEx(platform::WindowHandle owner, const std::string& titleKey, const std::string& titleText,
                                const std::string& contentKey, const std::string& contentText, const std::string& noKey,
                                const std::string& yesKey, const std::string& noText, const std::string& yesText,
                                DialogResultCallback callback) {
    // The fields are positional and must follow MsgBoxRequest's order, in which noKey and yesKey
    // come before noText and yesText.
    MsgBoxRequest request{owner, this,   titleKey, titleText, contentKey,         contentText,
                          noKey, yesKey, noText,   yesText,   std::move(callback)};
    // Posting even from the UI thread means the box always shows from a later task, never inside
    // the caller.
    kit::ThreadManager::PostTask(kit::kThreadUi,
                                 [request = std::move(request)]() mutable { PresentMsgBox(std::move(request)); });
}

void LauncherData::ShowOptionsBox(const std::string& contentKey, const std::string& groupName,
                                  const std::vector<std::string>& optionKeys, const std::string& buttonKey,
                                  DialogResultCallback callback) {
    // Options boxes take no owner, so they always go over the main window, with the first option
    // preselected.
    OptionsBoxRequest request{platform::kNoWindow, this, contentKey, groupName,
                              optionKeys,          0,    buttonKey,  std::move(callback)};
    kit::ThreadManager::PostTask(kit::kThreadUi,
                                 [request = std::move(request)]() mutable { PresentOptionsBox(std::move(request)); });
}
