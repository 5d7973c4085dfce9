#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/box.h"
#include "kit/model/geometry.h"

namespace kit {

class Option;
class Skin;
class TextMeasurer;

// The attributes of a skin file's Window element.
struct WindowAttributes {
    Size size;                   // "size"
    Rect caption;                // "caption": left, top, right, bottom; the drag strip
    bool shadowAttached = true;  // "shadowattached"
    std::optional<Size> expand;  // "expand": as large as the owner less x, y
    Insets edging;               // "edging": insets of the opaque panel
};

// Key codes the view hands in.
enum KeyCode { kKeyTab = 9, kKeyReturn = 13, kKeyEscape = 27, kKeySpace = 32 };

// What the kit's caption buttons ask the view to do with the window.
enum class SystemCommand { Minimize, Maximize, Restore, Close };

// Makes a control for an element name the kit does not know; null builds nothing.
using CustomControlFactory = std::function<std::unique_ptr<Control>(std::string_view element)>;

// One window's control tree and its behaviour without painting: built from its skin file, laid out
// for a client size, hit-tested, and driven by the view's mouse and key input, which it turns into
// states (hot, pushed, focus) and the kit's events.
class SkinWindow {
public:
    enum class Change { Paint, Layout, Fade };
    using ChangeListener = std::function<void(Control& control, Change change)>;

    SkinWindow(Skin& skin, std::string className, std::string skinFolder, std::string skinFile);
    ~SkinWindow();
    SkinWindow(const SkinWindow&) = delete;
    SkinWindow& operator=(const SkinWindow&) = delete;

    // Reads the skin file from the window's skin folder and builds the tree; false (reported
    // through the skin's error callback) when the file is missing or malformed.
    bool Build(const CustomControlFactory& factory = {});
    void SetRoot(std::unique_ptr<Box> root);

    const std::string& ClassName() const { return className_; }
    const std::string& SkinFolder() const { return skinFolder_; }
    const std::string& SkinFile() const { return skinFile_; }
    Skin& GetSkin() const { return skin_; }
    const WindowAttributes& Attributes() const { return attributes_; }
    WindowAttributes& Attributes() { return attributes_; }
    Box* Root() const { return root_.get(); }

    Control* FindControl(std::string_view name) const;
    template <class T>
    T* Find(std::string_view name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    std::vector<Option*> OptionsInGroup(std::string_view group) const;
    // Every control in tree order (parents before children); for painting and focus order.
    std::vector<Control*> AllControls() const;

    // Lays the tree out for a client area of the given size (the root fills it).
    void Layout(Size client, const TextMeasurer& measurer);
    bool NeedsLayout() const { return needsLayout_; }
    Control* ControlAt(Point p) const;
    // True where a press may drag the window: inside the caption strip, not over a control that
    // takes clicks.
    bool InCaption(Point p) const;

    Control* GetFocus() const { return focus_; }
    void SetFocus(Control* control);
    // True when the focus came by the keyboard (Tab): the view marks a focused button then.
    bool FocusByKeyboard() const { return focusByKeyboard_; }
    Control* Hot() const { return hot_; }
    Control* Pushed() const { return pushed_; }

    // Input from the view, in client coordinates.
    void MouseMove(Point p);
    void MouseLeave();
    void MouseHover(Point p);
    void MouseDown(Point p);
    void MouseUp(Point p);
    // Wheel notches over a point (positive: away from the user) scroll the innermost scroll box
    // there that can scroll, by its scroll unit per notch. True when one scrolled.
    bool MouseWheel(Point p, int notches);
    // Tab moves the focus; Enter and space press a focused button. True when the key was used.
    bool KeyDown(int key);

    void SetChangeListener(ChangeListener listener) { onChange_ = std::move(listener); }
    void SetSystemCommandHandler(std::function<void(SystemCommand)> handler) { onSystemCommand_ = std::move(handler); }

    // Notices from the controls.
    void NotifyChange(Control& control, Change change);
    void ControlRemoved(Control& control);
    void ControlVisibilityChanged(Control& control);

private:
    void SetHot(Control* control, Point p);
    void Click(Control& control);
    void FocusNext();

    Skin& skin_;
    std::string className_;
    std::string skinFolder_;
    std::string skinFile_;
    WindowAttributes attributes_;
    std::unique_ptr<Box> root_;
    Control* focus_ = nullptr;
    bool focusByKeyboard_ = false;
    Control* hot_ = nullptr;
    Control* pushed_ = nullptr;
    bool needsLayout_ = true;
    ChangeListener onChange_;
    std::function<void(SystemCommand)> onSystemCommand_;
};

// Visits the visible controls below and including `root` in painting order (a parent before its
// children, children in order), each with the area it may paint in: its rectangle clipped by its
// parents' rectangles, and by a scroll box's viewport for the children of that box. Controls whose
// area is empty are skipped with their children.
void VisitPaintOrder(Control& root, const std::function<void(Control& control, const Rect& clip)>& visit);

// The names of the caption buttons the kit handles itself.
bool IsCaptionButtonName(std::string_view name);

}  // namespace kit
