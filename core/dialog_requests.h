#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_directory.h"

class LauncherData;

// A question of either thread to the player, answered on the UI thread: 1 yes / 0 no for a message box,
// the chosen option's index for an options box.
using DialogResultCallback = std::function<void(int)>;

// Keys are language string ids looked up when the box shows them; texts are shown unchanged.
struct MsgBoxRequest {
    platform::WindowHandle owner = platform::kNoWindow;  // the caller's window; none: the main window
    LauncherData* data = nullptr;
    std::string titleKey;
    std::string titleText;
    std::string contentKey;
    std::string contentText;
    std::string noKey;
    std::string yesKey;
    std::string noText;
    std::string yesText;
    DialogResultCallback callback;
};

struct OptionsBoxRequest {
    platform::WindowHandle owner = platform::kNoWindow;  // always the main window
    LauncherData* data = nullptr;
    std::string contentKey;
    std::string groupName;
    std::vector<std::string> optionKeys;
    int selectedIndex = 0;  // the first option is preselected
    std::string buttonKey;
    DialogResultCallback callback;
};

// Shows the boxes on the UI thread over the owner window it is given (never kNoWindow). It hands the
// player's answer back with PostDialogResult once the box has closed, or drops the request (and its
// callback) when it cannot show it.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual void ShowMsgBox(MsgBoxRequest request, platform::WindowHandle owner) = 0;
    virtual void ShowOptionsBox(OptionsBoxRequest request, platform::WindowHandle owner) = 0;
};

// UI thread (or before the threads run): replaces the presenter; null restores the default, which has no
// box to show and drops every request.
void SetDialogPresenter(std::shared_ptr<DialogPresenter> presenter);

// UI thread: the owner rule, then the presenter. A request without an owner goes over the main window;
// without one it is dropped and its callback never runs.
void PresentMsgBox(MsgBoxRequest request);
void PresentOptionsBox(OptionsBoxRequest request);

// Posts the answer to the UI thread, where the callback runs (nothing for an empty callback).
void PostDialogResult(DialogResultCallback callback, int result);
