#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/event.h"
#include "kit/model/geometry.h"
#include "kit/model/image_string.h"
#include "kit/model/skin_globals.h"

namespace kit {

class Box;
class Skin;
class SkinWindow;
class TextMeasurer;

enum class ControlKind {
    Control,
    Label,
    Button,
    Option,
    CheckBox,
    Progress,
    RichEdit,
    Box,
    HBox,
    VBox,
    TabBox,
    ScrollBox,
    ListBox,
    ListItem,
    Custom,
};

// How a width or height is given: a fixed number, "stretch" (fill what the parent leaves) or
// "auto" (fit the content).
struct Length {
    enum class Mode { Fixed, Stretch, Auto };
    Mode mode = Mode::Stretch;
    int value = 0;
    static Length Fixed(int v) { return {Mode::Fixed, v}; }
    static Length Stretch() { return {Mode::Stretch, 0}; }
    static Length Auto() { return {Mode::Auto, 0}; }
    bool IsFixed() const { return mode == Mode::Fixed; }
    bool IsStretch() const { return mode == Mode::Stretch; }
    bool IsAuto() const { return mode == Mode::Auto; }
    bool operator==(const Length&) const = default;
};
Length ParseLength(std::string_view text);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// The look a control is drawn in.
enum class ControlState { Normal, Hot, Pushed, Disabled };

// One text per state: images (image strings) or colours (names or "#AARRGGBB").
struct StateValues {
    std::string normal, hot, pushed, disabled;
    const std::string& For(ControlState s) const;
};

// What the layout needs besides the controls: text measurement and image sizes.
struct LayoutContext {
    const TextMeasurer& measurer;
    const Skin* skin = nullptr;
};

// The base of every control of the tree: geometry and layout attributes, background, state
// images and colours, state, events. Boxes hold children; the window owns the root.
class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual ControlKind Kind() const { return ControlKind::Control; }

    // Applies one skin attribute; false for a name this control does not know.
    virtual bool SetAttribute(std::string_view name, std::string_view value);
    // Applies a class of global.xml: its attributes in the order written. Without `globals` the
    // class comes from the control's skin.
    bool SetClass(std::string_view className);
    bool ApplyClass(std::string_view className, const SkinGlobals& globals);
    const std::string& ClassName() const { return className_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Box* Parent() const { return parent_; }
    SkinWindow* Window() const { return window_; }
    // The window's skin, or the current skin for a control not yet placed in a window.
    const Skin* GetSkin() const;
    // True when `ancestor` is this control or one of its parents.
    bool IsInside(const Control* ancestor) const;

    // Layout attributes.
    Length Width() const { return width_; }
    Length Height() const { return height_; }
    void SetFixedWidth(Length w);
    void SetFixedHeight(Length h);
    int MinWidth() const { return minWidth_; }
    int MaxWidth() const { return maxWidth_; }
    int MinHeight() const { return minHeight_; }
    int MaxHeight() const { return maxHeight_; }
    const Insets& Margin() const { return margin_; }
    void SetMargin(const Insets& m);
    HAlign HorAlign() const { return halign_; }
    VAlign VerAlign() const { return valign_; }
    void SetHorAlign(HAlign a);
    void SetVerAlign(VAlign a);
    bool IsFloat() const { return float_; }
    const Rect& FloatPos() const { return floatPos_; }

    // The rectangle from the last layout, in window coordinates.
    const Rect& GetRect() const { return rect_; }
    // The size this control wants inside `available` (the parent's space less this margin).
    virtual Size EstimateSize(Size available, const LayoutContext& ctx);
    // Places the control (and its children) at `rect`.
    virtual void Arrange(const Rect& rect, const LayoutContext& ctx);
    // The deepest visible control under a point that takes the mouse.
    virtual Control* FindAt(Point p);
    // Shifts this control and everything below it (scrolling).
    virtual void Offset(int dx, int dy);

    // Visibility, enabled state and the look.
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible);
    // Visibility with an animation the view plays (the model changes the flag at once). A control fading
    // out keeps its place in the flow until the view ends the fade.
    void SetFadeVisible(bool visible);
    bool IsFadingOut() const { return fadingOut_; }
    void EndFadeOut();
    bool TakesPlace() const { return visible_ || fadingOut_; }
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool IsMouseEnabled() const { return mouseEnabled_; }
    void SetMouseEnabled(bool on) { mouseEnabled_ = on; }
    bool IsKeyboardEnabled() const { return keyboardEnabled_; }
    void SetKeyboardEnabled(bool on) { keyboardEnabled_ = on; }
    ControlState State() const;
    void SetState(ControlState state);
    // Opacity of the hot look, 0 to 255; the view animates it when FadeHot() is on.
    int HotAlpha() const { return hotAlpha_; }
    void SetHotAlpha(int alpha);
    bool FadeHot() const { return fadeHot_; }
    bool IsFocused() const;

    const std::string& BkColour() const { return bkColour_; }
    void SetBkColour(std::string colour);
    const StateValues& StateColours() const { return stateColours_; }
    const std::string& BkImage() const { return bkImage_; }
    void SetBkImage(std::string image);
    bool BkImageAdaptsLanguage() const { return bkImageAdaptLanguage_; }
    const StateValues& StateImages() const { return stateImages_; }
    void SetStateImage(ControlState state, std::string image);
    // The image strings the painter draws now, in order: background, then the state image.
    virtual std::vector<std::string> ImagesToPaint() const;
    // The colour the painter fills the background with now (empty for none).
    virtual std::string ColourToPaint() const;
    // The archive entry of an image file written in this control, resolved against the window's
    // skin folder (and the language variant for the background image when asked).
    std::string ResolveImageFile(std::string_view file, bool isBackground) const;
    // The archive entry of one of this control's image strings (the background's language variant
    // when the string is the background image and asks for it).
    std::string ImageEntry(const std::string& imageString) const;

    const std::string& Cursor() const { return cursor_; }
    // Tool-tip text; "<n>" in it is a line break. A tool-tip text id is looked up when read.
    std::string ToolTip() const;
    void SetToolTip(std::string text);
    void SetToolTipId(std::string id);
    const std::string& DataId() const { return dataId_; }
    void SetDataId(std::string id) { dataId_ = std::move(id); }

    // Events: handlers attached here run first, in order; then bubbled handlers of the parents,
    // innermost first. A handler returning false stops the event. Fire returns whether it went on.
    void AttachEvent(EventType type, EventHandler handler);
    void AttachBubbledEvent(EventType type, EventHandler handler);
    void DetachEvents(EventType type);
    bool Fire(Event event);
    bool Fire(EventType type) { return Fire(Event{type, this}); }
    // What a click, Enter or space does to this control (a button raises its click event); true
    // when it was activated and no handler stopped the click.
    virtual bool Activate();

    // Change notices to the window: repaint, or lay out again.
    void Invalidate();
    void RequestLayout();

protected:
    friend class Box;
    virtual void AttachToWindow(SkinWindow* window);
    // The size of the content for "auto": the background or normal image's size.
    virtual Size ContentSize(Size available, const LayoutContext& ctx);
    Size ImageNaturalSize(const std::string& imageString, bool isBackground, const LayoutContext& ctx) const;
    void ClampSize(Size& s) const;

    Rect rect_;

private:
    std::string name_;
    std::string className_;
    Box* parent_ = nullptr;
    SkinWindow* window_ = nullptr;
    Length width_;
    Length height_;
    int minWidth_ = 0, maxWidth_ = 0, minHeight_ = 0, maxHeight_ = 0;  // 0: no bound
    Insets margin_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    bool float_ = false;
    Rect floatPos_;
    bool visible_ = true;
    bool fadingOut_ = false;
    bool enabled_ = true;
    bool mouseEnabled_ = true;
    bool keyboardEnabled_ = false;
    bool fadeHot_ = true;
    int hotAlpha_ = 0;
    ControlState state_ = ControlState::Normal;
    std::string bkColour_;
    StateValues stateColours_;
    std::string bkImage_;
    bool bkImageAdaptLanguage_ = false;
    StateValues stateImages_;
    std::string cursor_;
    std::string toolTip_;
    std::string toolTipId_;
    std::string dataId_;
    std::map<EventType, std::vector<EventHandler>> handlers_;
    std::map<EventType, std::vector<EventHandler>> bubbledHandlers_;

    friend class SkinWindow;
    void SetParent(Box* parent) { parent_ = parent; }
};

}  // namespace kit
