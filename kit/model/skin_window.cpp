/*
 * Holds one window's control tree and turns the view's input into control states and events. Build
 * makes the tree through SkinBuilder. SetRoot attaches the tree and resets the focus, hot and
 * pushed pointers, which all point into it. Layout arranges the tree for a client size. Mouse
 * input goes through ControlAt: MouseDown records the pushed control and the focus, MouseMove
 * updates the hot and pushed looks, and MouseUp clicks only when the release lands on the pressed
 * control. Controls call back through NotifyChange, ControlRemoved and ControlVisibilityChanged,
 * which clear those raw pointers for removed or hidden subtrees.
 */
#include "kit/model/skin_window.h"

#include <algorithm>

#include "kit/model/skin.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_measurer.h"

namespace kit {
namespace {

// Depth-first walk that puts a node before its children, with children in index order.
void Collect(Control& c, std::vector<Control*>& out) {
    out.push_back(&c);
    if (auto* box = dynamic_cast<Box*>(&c)) {
        for (std::size_t i = 0; i < box->Count(); ++i) Collect(*box->ItemAt(i), out);
    }
}

// Every ancestor must be visible, but only the control's own enabled flag is checked.
bool ShownAndEnabled(const Control& c) {
    for (const Control* p = &c; p != nullptr; p = p->Parent()) {
        if (!p->IsVisible()) return false;
    }
    return c.IsEnabled();
}

// A caption press over a control of these kinds does not drag the window. Labels, progress bars
// and plain boxes inside the strip still drag.
bool TakesClicks(const Control& c) {
    switch (c.Kind()) {
        case ControlKind::Button:
        case ControlKind::Option:
        case ControlKind::CheckBox:
        case ControlKind::RichEdit:
        case ControlKind::ListItem:
        case ControlKind::Custom: return true;
        default: return false;
    }
}

}  // namespace

namespace {

// An invisible or fully clipped control prunes its whole subtree. A ScrollBox's children are
// clipped further by its viewport, so a child scrolled out of view is skipped.
void VisitClipped(Control& c, const Rect& parentClip, const std::function<void(Control&, const Rect&)>& visit) {
    if (!c.IsVisible()) return;
    Rect clip = Intersect(c.GetRect(), parentClip);
    if (clip.IsEmpty()) return;
    visit(c, clip);
    auto* box = dynamic_cast<Box*>(&c);
    if (box == nullptr) return;
    Rect inner = clip;
    if (auto* scroll = dynamic_cast<ScrollBox*>(box)) inner = Intersect(clip, scroll->Viewport());
    for (std::size_t i = 0; i < box->Count(); ++i) VisitClipped(*box->ItemAt(i), inner, visit);
}

}  // namespace

void VisitPaintOrder(Control& root, const std::function<void(Control&, const Rect&)>& visit) {
    VisitClipped(root, root.GetRect(), visit);
}

bool IsCaptionButtonName(std::string_view name) {
    return name == "closebtn" || name == "minbtn" || name == "maxbtn" || name == "restorebtn";
}

SkinWindow::SkinWindow(Skin& skin, std::string className, std::string skinFolder, std::string skinFile)
    : skin_(skin),
      className_(std::move(className)),
      skinFolder_(std::move(skinFolder)),
      skinFile_(std::move(skinFile)) {}

SkinWindow::~SkinWindow() {
    // Controls going with the window tell it nothing any more.
    if (root_) static_cast<Control&>(*root_).AttachToWindow(nullptr);
}

bool SkinWindow::Build(const CustomControlFactory& factory) {
    SkinBuilder builder(skin_, factory);
    // An empty folder uses the file name as it is; otherwise the two are joined, so "main" and
    // "skin.xml" give "main/skin.xml".
    std::string path = skinFolder_.empty() ? skinFile_ : skinFolder_ + "/" + skinFile_;
    auto root = builder.BuildWindowFile(path, attributes_);
    if (!root) return false;
    SetRoot(std::move(root));
    return true;
}

// The old tree is detached and the state pointers are cleared before the reassignment destroys
// that tree. Layout is flagged so the new tree is arranged before it is used.
void SkinWindow::SetRoot(std::unique_ptr<Box> root) {
    if (root_) static_cast<Control&>(*root_).AttachToWindow(nullptr);
    focus_ = hot_ = pushed_ = nullptr;
    root_ = std::move(root);
    if (root_) static_cast<Control&>(*root_).AttachToWindow(this);
    needsLayout_ = true;
}

Control* SkinWindow::FindControl(std::string_view name) const { return root_ ? root_->FindSubControl(name) : nullptr; }

std::vector<Control*> SkinWindow::AllControls() const {
    std::vector<Control*> all;
    if (root_) Collect(*root_, all);
    return all;
}

// The dynamic_cast also admits subclasses of Option; the Kind check then leaves out any of them
// that reports another kind.
std::vector<Option*> SkinWindow::OptionsInGroup(std::string_view group) const {
    std::vector<Option*> options;
    for (Control* c : AllControls()) {
        auto* option = dynamic_cast<Option*>(c);
        if (option != nullptr && option->Kind() == ControlKind::Option && option->Group() == group)
            options.push_back(option);
    }
    return options;
}

void SkinWindow::Layout(Size client, const TextMeasurer& measurer) {
    if (!root_) return;
    LayoutContext ctx{measurer, &skin_};
    // The root fills the window, except along an axis where it sizes itself ("auto"): there it takes its
    // content's size from the top left, and the rest of the window stays empty.
    Rect area{0, 0, client.width, client.height};
    // Example: client 800x600, auto width only, content estimated at 300x900. The area becomes
    // 0,0,300,600: the width comes from the content and the height from the client. With both axes
    // auto, the bottom is min(600, 900) = 600.
    if (root_->Width().IsAuto() || root_->Height().IsAuto()) {
        Size content = root_->EstimateSize(client, ctx);
        if (root_->Width().IsAuto()) area.right = std::min(client.width, content.width);
        if (root_->Height().IsAuto()) area.bottom = std::min(client.height, content.height);
    }
    root_->Arrange(area, ctx);
    needsLayout_ = false;
}

Control* SkinWindow::ControlAt(Point p) const { return root_ ? root_->FindAt(p) : nullptr; }

// The caption's left, top and right are insets from the root's edges, but its bottom is an offset
// from the root's top. So "0,0,0,30" on a 0,0,800,600 root gives the strip 0,0,800,30. Where no
// control is hit inside the strip, it drags.
bool SkinWindow::InCaption(Point p) const {
    const Rect& c = attributes_.caption;
    if (!root_) return false;
    const Rect& r = root_->GetRect();
    Rect strip{r.left + c.left, r.top + c.top, r.right - c.right, r.top + c.bottom};
    if (!strip.Contains(p)) return false;
    Control* hit = ControlAt(p);
    return hit == nullptr || !TakesClicks(*hit);
}

// Setting the current focus again does nothing. Otherwise the old control repaints and gets
// KillFocus before the new one repaints and gets SetFocus.
void SkinWindow::SetFocus(Control* control) {
    if (control == focus_) return;
    Control* old = focus_;
    focus_ = control;
    if (old != nullptr) {
        old->Invalidate();
        old->Fire(EventType::KillFocus);
    }
    if (focus_ != nullptr) {
        focus_->Invalidate();
        focus_->Fire(EventType::SetFocus);
    }
}

// A control that is still pushed keeps its pushed look when hot moves away from it. A disabled
// control can become hot and gets the enter event, but not the Hot state.
void SkinWindow::SetHot(Control* control, Point p) {
    if (control == hot_) return;
    Control* old = hot_;
    hot_ = control;
    if (old != nullptr) {
        if (old != pushed_) old->SetState(ControlState::Normal);
        old->Fire(Event{EventType::MouseLeave, old, p});
    }
    if (hot_ != nullptr) {
        if (hot_->IsEnabled() && hot_ != pushed_) hot_->SetState(ControlState::Hot);
        hot_->Fire(Event{EventType::MouseEnter, hot_, p});
    }
}

// The pushed look is updated before SetHot runs, and SetHot leaves a pushed control's state alone.
void SkinWindow::MouseMove(Point p) {
    Control* under = ControlAt(p);
    if (pushed_ != nullptr) {
        // While pressed, the pressed control looks pushed only while the mouse is over it.
        pushed_->SetState(pushed_->GetRect().Contains(p) ? ControlState::Pushed : ControlState::Normal);
    }
    SetHot(under, p);
}

void SkinWindow::MouseLeave() {
    // (-1,-1) is passed because leaving the window has no client position.
    if (hot_ != nullptr) SetHot(nullptr, {-1, -1});
}

void SkinWindow::MouseHover(Point p) {
    if (hot_ != nullptr && hot_->GetRect().Contains(p)) hot_->Fire(Event{EventType::MouseHover, hot_, p});
}

// Pressing empty space or a disabled control clears the focus and pushes nothing. A pressed
// control takes the focus only when it is keyboard-enabled; otherwise the focus is cleared.
void SkinWindow::MouseDown(Point p) {
    Control* target = ControlAt(p);
    if (target == nullptr || !target->IsEnabled()) {
        SetFocus(nullptr);
        return;
    }
    pushed_ = target;
    focusByKeyboard_ = false;
    target->SetState(ControlState::Pushed);
    SetFocus(target->IsKeyboardEnabled() ? target : nullptr);
    // The focus handlers run first and can clear pushed_ through ControlRemoved or
    // ControlVisibilityChanged, so ButtonDown fires only while the target is still the pushed
    // control.
    if (pushed_ == target) target->Fire(Event{EventType::ButtonDown, target, p});
}

// pushed_ is cleared before any handler runs. A click needs the release inside the target's
// rectangle and the target to still be the control hit there.
void SkinWindow::MouseUp(Point p) {
    Control* target = pushed_;
    pushed_ = nullptr;
    if (target == nullptr) return;
    bool inside = target->GetRect().Contains(p);
    target->SetState(inside ? ControlState::Hot : ControlState::Normal);
    target->Fire(Event{EventType::ButtonUp, target, p});
    if (inside && ControlAt(p) == target) Click(*target);
}

// Walks up from the hit control. The first scroll box with a nonzero range takes the wheel even
// when it is already at its end, and the walk stops there. One notch with unit 40 calls
// ScrollBy(-40). True only when the position actually moved.
bool SkinWindow::MouseWheel(Point p, int notches) {
    for (Control* c = ControlAt(p); c != nullptr; c = c->Parent()) {
        auto* scroll = dynamic_cast<ScrollBox*>(c);
        if (scroll == nullptr || scroll->ScrollRange() == 0) continue;
        int before = scroll->ScrollPos();
        scroll->ScrollBy(-notches * scroll->ScrollUnit());
        return scroll->ScrollPos() != before;
    }
    return false;
}

// The name is copied before Activate runs the handlers, so renaming the control during a handler
// does not change which command is sent.
void SkinWindow::Click(Control& control) {
    std::string name = control.Name();
    bool wentOn = control.Activate();
    // The kit's own caption buttons act after the handlers, unless one stopped the click.
    if (wentOn && IsCaptionButtonName(name) && onSystemCommand_) {
        if (name == "minbtn") onSystemCommand_(SystemCommand::Minimize);
        else if (name == "maxbtn") onSystemCommand_(SystemCommand::Maximize);
        else if (name == "restorebtn") onSystemCommand_(SystemCommand::Restore);
        else onSystemCommand_(SystemCommand::Close);
    }
}

// Tab is always consumed, even when nothing can take the focus. On a focused RichEdit only Return
// is forwarded; space is left unused.
bool SkinWindow::KeyDown(int key) {
    if (key == kKeyTab) {
        FocusNext();
        focusByKeyboard_ = true;
        return true;
    }
    if ((key == kKeyReturn || key == kKeySpace) && focus_ != nullptr) {
        ControlKind k = focus_->Kind();
        if (k == ControlKind::Button || k == ControlKind::Option || k == ControlKind::CheckBox) {
            Click(*focus_);
            return true;
        }
        if (k == ControlKind::RichEdit && key == kKeyReturn) return static_cast<RichEdit*>(focus_)->PressReturn();
    }
    return false;
}

// The order is rebuilt from the tree on each call. When there is no focus, the focus is not in the
// list, or it is on the last entry, the focus wraps to the first entry.
void SkinWindow::FocusNext() {
    std::vector<Control*> order;
    for (Control* c : AllControls()) {
        if (c->IsKeyboardEnabled() && ShownAndEnabled(*c)) order.push_back(c);
    }
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focus_);
    SetFocus(it == order.end() || std::next(it) == order.end() ? order.front() : *std::next(it));
}

// Only Layout changes set the flag, but the listener hears every kind of change.
void SkinWindow::NotifyChange(Control& control, Change change) {
    if (change == Change::Layout) needsLayout_ = true;
    if (onChange_) onChange_(control, change);
}

// Clears each of focus, hot and pushed for which IsInside reports the removed control, without
// sending any events or state changes.
void SkinWindow::ControlRemoved(Control& control) {
    if (focus_ != nullptr && focus_->IsInside(&control)) focus_ = nullptr;
    if (hot_ != nullptr && hot_->IsInside(&control)) hot_ = nullptr;
    if (pushed_ != nullptr && pushed_->IsInside(&control)) pushed_ = nullptr;
}

// Showing a control changes nothing here. On hiding, the hot control is also set back to Normal so
// it does not keep its hot look. The focus is dropped without a KillFocus event.
void SkinWindow::ControlVisibilityChanged(Control& control) {
    if (control.IsVisible()) return;
    if (focus_ != nullptr && focus_->IsInside(&control)) focus_ = nullptr;
    if (hot_ != nullptr && hot_->IsInside(&control)) {
        hot_->SetState(ControlState::Normal);
        hot_ = nullptr;
    }
    if (pushed_ != nullptr && pushed_->IsInside(&control)) pushed_ = nullptr;
}

}  // namespace kit
