#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/weak_callback.h"
#include "kit/model/box.h"
#include "kit/model/skin_window.h"
#include "platform/window_directory.h"

namespace kit {

class FormWidget;

// Receives a modal dialog's result on the UI thread, after the dialog has closed.
using DialogResultCallback = std::function<void(int result)>;

// A top-level window built from a skin file: the base every launcher window derives from. Everything here
// runs on the UI thread (thread 0).
//
// Life: allocate with new, then Create (or ShowModal). The kit deletes the form once its window has been
// destroyed after a close; deleting a form directly also destroys its window. Tasks bound through the
// form's weak callbacks stop when it goes.
class Form : public SupportWeakCallback {
public:
    Form();
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // What the form is: its window class name (also the name other code finds it by) and its skin file
    // in the theme's skin folder.
    virtual std::string WindowClassName() const = 0;
    virtual std::string SkinFolder() const = 0;
    virtual std::string SkinFileName() const = 0;

    // Called once the skin's controls exist: look the named controls up and bind handlers.
    virtual void BuildWindow() {}
    // Builds a control for an element the kit does not know (e.g. "CefControl"); null builds nothing.
    virtual std::unique_ptr<Control> CreateCustomControl(std::string_view element);
    // Sees every message of the window first (from this and other processes, with the sender's process
    // id); true when consumed, with `result` given back to a sender that waits.
    virtual bool HandleWindowMessage(const platform::WindowMessage& message, std::uint64_t& result);
    // Called from HandleWindowMessage: the message being handled gets no answer at all, so a sender that
    // waits sees the same failure as for a window that never received it (a message from a stranger).
    void LeaveUnanswered() { unanswered_ = true; }
    // The kit's own close request (Close, CloseWithResult) with its result; true when the form handled it
    // itself (the window stays).
    virtual bool OnCloseMessage(int result);
    // A system command (a caption button, or the desktop's close: its close button, Alt+F4, the task
    // bar); true when consumed, else the kit applies it (for Close: the kit's own close with 0).
    virtual bool OnSystemCommand(SystemCommand command);
    // Sees every mouse move over the form first (client coordinates); true consumes it and the kit then
    // does no hot tracking for that move.
    virtual bool OnMouseMoveMessage(Point clientPoint);
    // The language text id of the window title (kept current on a language or skin reload); empty: the
    // nearest owner's title, and none without an owner.
    virtual std::string TitleTextId() const;
    // A popup takes neither focus nor activation when shown and has no task-bar entry.
    virtual bool IsPopup() const;
    // A key press; true when handled. Unhandled keys go to the focused control (Tab moves the focus,
    // Enter and space press a focused button).
    virtual bool OnKeyDownMessage(int key);
    // Closes the window with a result: the kit's close posts the window's close request.
    virtual void CloseWithResult(int result);

    // Reads the skin file and builds the window (hidden). With an owner the form is a dialog: transient
    // for its owner, no task-bar entry, above it. False when the skin cannot be built (the
    // failure is reported as "Failed to load xml file <name>") or the form was created already.
    bool Create(Form* owner = nullptr);
    // The modal pattern: nothing without an owner or when creation fails (false, and no result ever
    // comes). Else the owner is disabled, the form is centred on its owner and shown with the focus;
    // after it has closed, the owner is enabled and focused again and `onResult` (when set) is posted to
    // the UI thread with the close's result.
    bool ShowModal(Form* owner, DialogResultCallback onResult);

    void Show(bool activate = true);
    void Hide();
    void Minimize();
    void Restore();
    // To the front with the keyboard focus (restored when minimised).
    void BringToFront();
    void CenterWindow();
    // Enables or disables the whole window's input.
    void EnableWindow(bool enabled);
    bool IsWindowEnabled() const;
    bool IsVisible() const;
    bool IsMinimized() const;
    bool HasKeyboardFocus() const;
    // Hides the window to the tray; where the desktop has no tray (or no tray icon shows), it is minimised
    // instead so it is never lost.
    void HideToTray();
    // Window position and size (the visible panel, without the shadow), in screen pixels.
    Rect WindowRect() const;
    void MoveTo(int x, int y);

    // The close the kit does itself: a shown window fades out (about 300 ms), then the close request is
    // posted (OnCloseMessage, then the window goes; a form that keeps its window shows it whole again).
    void Close(int result = 0);
    // Hands the form a system command from code, exactly as the desktop would.
    void SendSystemCommand(SystemCommand command);
    // The window icon from skin images, one per size the desktop may pick from (paths as the skin's image
    // attributes give them, relative to the form's skin folder); false when an image is missing or the
    // window does not exist. The form's dialogs created later show the same icon.
    bool SetWindowIcon(const std::vector<std::string>& images);
    // The display scale of the form's screen in percent (150 at a scale factor of 1.5). Sizes are in
    // device-independent pixels already; this is for placements computed in scaled pixels.
    int DisplayScalePercent() const;

    platform::WindowHandle Handle() const { return handle_; }
    Form* Owner() const;
    SkinWindow* Window() const { return window_.get(); }
    Control* FindControl(std::string_view name) const;
    template <class T>
    T* Find(std::string_view name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    // Window properties other processes read in the window directory.
    bool SetProperty(const std::string& name, std::uint64_t value);

    // Messages to this window through the window directory (handled on the UI thread).
    bool PostMessage(std::uint64_t message, std::uint64_t wParam = 0, std::uint64_t lParam = 0);

    // Open forms of this process by class (the front-most first) and by handle.
    static Form* FindByClass(std::string_view className);
    static Form* FromHandle(platform::WindowHandle handle);

    // Runs once after the window has been destroyed, before the form is deleted.
    void SetDestroyedCallback(std::function<void()> callback) { onDestroyed_ = std::move(callback); }

private:
    friend class FormWidget;
    friend FormWidget* WidgetOf(const Form& form);

    std::optional<std::uint64_t> Dispatch(const platform::WindowMessage& message);
    // A dialog with "expand" over its owner, or a popup of an owner: it paints its owner's picture under
    // its own, as a compositor would show the owner through its transparent parts.
    bool ShowsOwnerPicture() const;
    // The open dialogs and popups that show this form's picture.
    std::vector<Form*> CoveringDialogs() const;
    // A modal form's owner takes no input while held.
    void HoldOwner(bool hold);
    void RunCloseRequest(int result);
    void DestroyWindow(int result);
    void ApplyTitle();

    std::unique_ptr<SkinWindow> window_;
    FormWidget* widget_ = nullptr;
    platform::WindowHandle handle_ = platform::kNoWindow;
    platform::WindowHandle ownerHandle_ = platform::kNoWindow;
    bool modal_ = false;
    bool holdsOwner_ = false;
    bool closing_ = false;
    bool unanswered_ = false;
    DialogResultCallback onResult_;
    std::function<void()> onDestroyed_;
};

}  // namespace kit
