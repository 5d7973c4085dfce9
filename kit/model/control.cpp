/*
 * Holds what every control of the skin tree shares and the rules by which attributes, layout,
 * looks and events act on it. Attributes arrive by name through SetAttribute, directly or via a
 * class of the skin's globals. Most setters then send the window a Paint or Layout notice through
 * Invalidate or RequestLayout, and without a window these notices are dropped. Layout asks
 * EstimateSize for a wanted size, measuring images through ContentSize for "auto", then Arrange
 * stores the rectangle. State and hot alpha decide what ImagesToPaint and ColourToPaint hand the
 * painter, and Fire runs a control's handlers before its ancestors' bubbled ones.
 */
#include "kit/model/control.h"

#include <algorithm>

#include "kit/model/box.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_utils.h"

namespace kit {

// Only the exact words "stretch" and "auto" pick those modes; any other text, numbers included,
// becomes a fixed length read by ParseInt.
Length ParseLength(std::string_view text) {
    if (text == "stretch") return Length::Stretch();
    if (text == "auto") return Length::Auto();
    return Length::Fixed(ParseInt(text, 0));
}

// Normal shares the fallback after the switch, so any value without a case of its own yields the
// normal text.
const std::string& StateValues::For(ControlState s) const {
    switch (s) {
        case ControlState::Hot: return hot;
        case ControlState::Pushed: return pushed;
        case ControlState::Disabled: return disabled;
        case ControlState::Normal: break;
    }
    return normal;
}

Control::Control() = default;
Control::~Control() = default;

bool Control::SetAttribute(std::string_view name, std::string_view value) {
    std::string v(value);
    // A class returns SetClass's result, so this known name still reports false when the class
    // cannot be applied; every other known name returns true whatever its value. Names written
    // straight to fields, such as minwidth or mouse, send the window no notice.
    if (name == "class") return SetClass(value);
    if (name == "name") name_ = v;
    else if (name == "width") SetFixedWidth(ParseLength(value));
    else if (name == "height") SetFixedHeight(ParseLength(value));
    else if (name == "minwidth") minWidth_ = ParseInt(value);
    else if (name == "maxwidth") maxWidth_ = ParseInt(value);
    else if (name == "minheight") minHeight_ = ParseInt(value);
    else if (name == "maxheight") maxHeight_ = ParseInt(value);
    else if (name == "margin") SetMargin(ParseInsets(value));
    else if (name == "halign")
        SetHorAlign(value == "center" ? HAlign::Center : value == "right" ? HAlign::Right : HAlign::Left);
    else if (name == "valign")
        SetVerAlign(value == "center" ? VAlign::Center : value == "bottom" ? VAlign::Bottom : VAlign::Top);
    else if (name == "float") float_ = ParseBool(value);
    else if (name == "pos") floatPos_ = ParseRect(value);
    else if (name == "visible") SetVisible(ParseBool(value));
    else if (name == "enabled") SetEnabled(ParseBool(value));
    else if (name == "mouse") mouseEnabled_ = ParseBool(value);
    else if (name == "keyboard") keyboardEnabled_ = ParseBool(value);
    else if (name == "fadehot") fadeHot_ = ParseBool(value);
    else if (name == "bkcolor") SetBkColour(v);
    else if (name == "hotcolor") stateColours_.hot = v;
    else if (name == "pushedcolor") stateColours_.pushed = v;
    else if (name == "disabledcolor") stateColours_.disabled = v;
    else if (name == "bkimageadaptlanguage") bkImageAdaptLanguage_ = ParseBool(value);
    else if (name == "bkimage") SetBkImage(v);
    else if (name == "normalimage") SetStateImage(ControlState::Normal, v);
    else if (name == "hotimage") SetStateImage(ControlState::Hot, v);
    else if (name == "pushedimage") SetStateImage(ControlState::Pushed, v);
    else if (name == "disabledimage") SetStateImage(ControlState::Disabled, v);
    else if (name == "cursortype") cursor_ = v;
    else if (name == "tooltiptext") SetToolTip(v);
    else if (name == "tooltiptextid") SetToolTipId(v);
    else if (name == "dataid") dataId_ = v;
    else return false;
    return true;
}

// Without a skin only the class name is kept and no attributes are applied.
bool Control::SetClass(std::string_view className) {
    const Skin* skin = GetSkin();
    if (skin == nullptr) {
        className_ = std::string(className);
        return false;
    }
    return ApplyClass(className, skin->Globals());
}

bool Control::ApplyClass(std::string_view className, const SkinGlobals& globals) {
    const AttributeList* attributes = globals.Class(className);
    className_ = std::string(className);
    if (attributes == nullptr) return false;
    for (const auto& [key, value] : *attributes) {
        // Attributes run in list order, so a later one overrides an earlier one of the same name;
        // skipping "class" keeps a class that names itself from recursing without end.
        if (key != "class") SetAttribute(key, value);
    }
    RequestLayout();
    return true;
}

const Skin* Control::GetSkin() const { return window_ != nullptr ? &window_->GetSkin() : Skin::Current(); }

bool Control::IsInside(const Control* ancestor) const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (c == ancestor) return true;
    }
    return false;
}

void Control::SetFixedWidth(Length w) {
    if (w == width_) return;
    width_ = w;
    RequestLayout();
}

void Control::SetFixedHeight(Length h) {
    if (h == height_) return;
    height_ = h;
    RequestLayout();
}

void Control::SetMargin(const Insets& m) {
    margin_ = m;
    RequestLayout();
}

void Control::SetHorAlign(HAlign a) {
    halign_ = a;
    RequestLayout();
}

void Control::SetVerAlign(VAlign a) {
    valign_ = a;
    RequestLayout();
}

// Minimums are applied after maximums, so the minimum wins a conflict: width 80 with maxwidth 50
// and minwidth 100 becomes 50, then 100.
void Control::ClampSize(Size& s) const {
    if (maxWidth_ > 0) s.width = std::min(s.width, maxWidth_);
    if (minWidth_ > 0) s.width = std::max(s.width, minWidth_);
    if (maxHeight_ > 0) s.height = std::min(s.height, maxHeight_);
    if (minHeight_ > 0) s.height = std::max(s.height, minHeight_);
}

// Stretch takes the available size and fixed takes its value; content is measured only when an
// axis is auto, and the clamp applies in every case.
Size Control::EstimateSize(Size available, const LayoutContext& ctx) {
    Size s{available.width, available.height};
    if (width_.IsFixed()) s.width = width_.value;
    if (height_.IsFixed()) s.height = height_.value;
    if (width_.IsAuto() || height_.IsAuto()) {
        // The content is measured within the fixed size, else the maximum, else the available
        // space: auto width with maxwidth 200 in 500 available measures within 200. Height uses no
        // maximum here.
        Size limit{width_.IsFixed() ? width_.value : (maxWidth_ > 0 ? maxWidth_ : available.width),
                   height_.IsFixed() ? height_.value : available.height};
        Size content = ContentSize(limit, ctx);
        if (width_.IsAuto()) s.width = content.width;
        if (height_.IsAuto()) s.height = content.height;
    }
    ClampSize(s);
    return s;
}

Size Control::ImageNaturalSize(const std::string& imageString, bool isBackground, const LayoutContext& ctx) const {
    if (imageString.empty() || ctx.skin == nullptr) return {};
    ImageString image = ParseImageString(imageString);
    // A destination rectangle gives the size from the origin to its right and bottom edges, ahead
    // of a source rectangle and of the image file, whose unknown size yields zero.
    if (image.dest) return {image.dest->right, image.dest->bottom};
    if (image.source) return {image.source->Width(), image.source->Height()};
    auto size = ctx.skin->ImageSize(ResolveImageFile(image.file, isBackground));
    return size.value_or(Size{});
}

Size Control::ContentSize(Size, const LayoutContext& ctx) {
    Size bk = ImageNaturalSize(bkImage_, true, ctx);
    Size normal = ImageNaturalSize(stateImages_.normal, false, ctx);
    return {std::max(bk.width, normal.width), std::max(bk.height, normal.height)};
}

void Control::Arrange(const Rect& rect, const LayoutContext&) { rect_ = rect; }

void Control::Offset(int dx, int dy) {
    rect_ = {SatAdd(rect_.left, dx), SatAdd(rect_.top, dy), SatAdd(rect_.right, dx), SatAdd(rect_.bottom, dy)};
}

// Having no children, the base answers itself; the enabled flag is not consulted, so a disabled
// control is still found.
Control* Control::FindAt(Point p) {
    if (!visible_ || !rect_.Contains(p) || !mouseEnabled_) return nullptr;
    return this;
}

void Control::SetVisible(bool visible) {
    // Showing cancels a pending fade-out even when the control was already visible.
    if (visible) fadingOut_ = false;
    if (visible_ == visible) return;
    visible_ = visible;
    if (window_ != nullptr) window_->ControlVisibilityChanged(*this);
    RequestLayout();
}

void Control::SetFadeVisible(bool visible) {
    // The change is taken before SetVisible updates the flag. fadingOut_ is set after it, so
    // TakesPlace stays true and the layout keeps the space until EndFadeOut.
    bool changed = visible_ != visible;
    SetVisible(visible);
    if (changed && !visible) fadingOut_ = true;
    if (changed && window_ != nullptr) window_->NotifyChange(*this, SkinWindow::Change::Fade);
}

void Control::EndFadeOut() {
    if (!fadingOut_) return;
    fadingOut_ = false;
    // Layout runs again so the space the faded control held is released.
    RequestLayout();
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Disabling drops hot or pushed, so enabling again starts from the normal look.
    if (!enabled) state_ = ControlState::Normal;
    Invalidate();
}

ControlState Control::State() const { return enabled_ ? state_ : ControlState::Disabled; }

void Control::SetState(ControlState state) {
    // Disabled is derived from the enabled flag and never stored, so a request for it is kept as
    // Normal.
    if (state == ControlState::Disabled) state = ControlState::Normal;
    if (state_ == state) return;
    state_ = state;
    // Without fadeHot the hot alpha jumps to 255 on Hot and to 0 on Normal; Pushed leaves it as it
    // was, and with fadeHot the view animates it.
    if (state == ControlState::Hot && !fadeHot_) hotAlpha_ = 255;
    if (state == ControlState::Normal && !fadeHot_) hotAlpha_ = 0;
    Invalidate();
}

void Control::SetHotAlpha(int alpha) {
    hotAlpha_ = std::clamp(alpha, 0, 255);
    Invalidate();
}

bool Control::IsFocused() const { return window_ != nullptr && window_->GetFocus() == this; }

void Control::SetBkColour(std::string colour) {
    bkColour_ = std::move(colour);
    // The background colour doubles as the normal state colour, which ColourToPaint falls back to
    // when the state has none.
    stateColours_.normal = bkColour_;
    Invalidate();
}

void Control::SetBkImage(std::string image) {
    if (bkImage_ == image) return;
    bkImage_ = std::move(image);
    Invalidate();
    // Only an auto width or height depends on the image's natural size.
    if (width_.IsAuto() || height_.IsAuto()) RequestLayout();
}

void Control::SetStateImage(ControlState state, std::string image) {
    switch (state) {
        case ControlState::Normal: stateImages_.normal = std::move(image); break;
        case ControlState::Hot: stateImages_.hot = std::move(image); break;
        case ControlState::Pushed: stateImages_.pushed = std::move(image); break;
        case ControlState::Disabled: stateImages_.disabled = std::move(image); break;
    }
    Invalidate();
}

std::vector<std::string> Control::ImagesToPaint() const {
    std::vector<std::string> images;
    if (!bkImage_.empty()) images.push_back(bkImage_);
    const std::string& state = stateImages_.For(State());
    // A state without its own image, for example Disabled with no disabled image, shows the normal
    // image.
    if (!state.empty()) images.push_back(state);
    else if (!stateImages_.normal.empty()) images.push_back(stateImages_.normal);
    return images;
}

std::string Control::ColourToPaint() const {
    const std::string& state = stateColours_.For(State());
    return state.empty() ? stateColours_.normal : state;
}

std::string Control::ResolveImageFile(std::string_view file, bool isBackground) const {
    const Skin* skin = GetSkin();
    // Without a skin the path is only normalised, and without a window the folder is empty. The
    // language variant is asked for only for a background with the adapt attribute on.
    if (skin == nullptr) return NormaliseEntryPath(file);
    std::string folder = window_ != nullptr ? window_->SkinFolder() : std::string();
    return skin->ImageEntry(folder, file, isBackground && bkImageAdaptLanguage_);
}

std::string Control::ImageEntry(const std::string& imageString) const {
    // A string counts as the background when its text equals the background image's, so a state
    // image with the same text resolves like it; an empty string never does.
    return ResolveImageFile(ParseImageString(imageString).file, !imageString.empty() && imageString == bkImage_);
}

std::string Control::ToolTip() const {
    std::string text = toolTip_;
    // Literal text wins over the id. The id is looked up on each read, in the skin's language
    // table or else the current one.
    if (text.empty() && !toolTipId_.empty()) {
        const Skin* skin = GetSkin();
        text = skin != nullptr ? skin->Language().GetText(toolTipId_) : LanguageTable::Current().GetText(toolTipId_);
    }
    return ReplaceAll(std::move(text), "<n>", "\n");
}

void Control::SetToolTip(std::string text) { toolTip_ = std::move(text); }
void Control::SetToolTipId(std::string id) { toolTipId_ = std::move(id); }

void Control::AttachEvent(EventType type, EventHandler handler) { handlers_[type].push_back(std::move(handler)); }

void Control::AttachBubbledEvent(EventType type, EventHandler handler) {
    bubbledHandlers_[type].push_back(std::move(handler));
}

void Control::DetachEvents(EventType type) {
    handlers_.erase(type);
    bubbledHandlers_.erase(type);
}

bool Control::Fire(Event event) {
    // An event fired without a sender reports this control.
    if (event.sender == nullptr) event.sender = this;
    auto run = [&event](const std::map<EventType, std::vector<EventHandler>>& table) {
        auto it = table.find(event.type);
        if (it == table.end()) return true;
        // A handler may attach more handlers: run the ones present when the event came.
        auto handlers = it->second;
        for (auto& handler : handlers) {
            if (!handler(event)) return false;
        }
        return true;
    };
    if (!run(handlers_)) return false;
    // Bubbled handlers start at the parent, so those attached to this control itself do not run
    // for its own events; the first false anywhere stops the rest.
    for (Control* c = parent_; c != nullptr; c = c->parent_) {
        if (!run(c->bubbledHandlers_)) return false;
    }
    return true;
}

bool Control::Activate() { return false; }

void Control::Invalidate() {
    if (window_ != nullptr) window_->NotifyChange(*this, SkinWindow::Change::Paint);
}

void Control::RequestLayout() {
    if (window_ != nullptr) window_->NotifyChange(*this, SkinWindow::Change::Layout);
}

void Control::AttachToWindow(SkinWindow* window) { window_ = window; }

}  // namespace kit
