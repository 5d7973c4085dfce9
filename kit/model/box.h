#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "kit/model/control.h"

namespace kit {

// A control with children. The plain box lays its children over each other, each placed by its
// own size, margin and alignment inside the box less its padding.
class Box : public Control {
public:
    ~Box() override;
    ControlKind Kind() const override { return ControlKind::Box; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    const Insets& Padding() const { return padding_; }
    void SetPadding(const Insets& p);
    int ChildMargin() const { return childMargin_; }
    void SetChildMargin(int m);
    bool MouseChildEnabled() const { return mouseChild_; }

    // Children, in order; the box owns them. Removing a child destroys it.
    std::size_t Count() const { return children_.size(); }
    Control* ItemAt(std::size_t index) const;
    int IndexOf(const Control* child) const;
    Control* Add(std::unique_ptr<Control> child);
    // An index past the end appends.
    virtual Control* AddAt(std::unique_ptr<Control> child, std::size_t index);
    template <class T>
    T* Add(std::unique_ptr<T> child) {
        return static_cast<T*>(Add(std::unique_ptr<Control>(std::move(child))));
    }
    // Moves a child of this box to another index (past the end: the last), keeping it alive; false when
    // it is not a child.
    bool MoveChild(Control* child, std::size_t index);
    bool Remove(Control* child);
    bool RemoveAt(std::size_t index);
    void RemoveAll();

    // This box or a control below it with the name (depth first, in order).
    Control* FindSubControl(std::string_view name);
    template <class T>
    T* Find(std::string_view name) {
        return dynamic_cast<T*>(FindSubControl(name));
    }

    void Arrange(const Rect& rect, const LayoutContext& ctx) override;
    Control* FindAt(Point p) override;
    void Offset(int dx, int dy) override;

protected:
    void AttachToWindow(SkinWindow* window) override;
    Size ContentSize(Size available, const LayoutContext& ctx) override;
    virtual void ChildrenChanged() {}
    // Places a floating child at its "pos" inside this box.
    void ArrangeFloat(Control& child, const LayoutContext& ctx) const;
    // Children that take part in the flow: visible and not floating.
    std::vector<Control*> FlowChildren() const;

private:
    std::vector<std::unique_ptr<Control>> children_;
    Insets padding_;
    int childMargin_ = 0;
    bool mouseChild_ = true;
};

// Lays children out along one axis: fixed and "auto" children take their size, "stretch" children
// share what is left, `childMargin` (may be negative) lies between neighbours. Returns the extent
// the children take along the axis, margins included.
int ArrangeLinear(const std::vector<Control*>& children, const Rect& content, int childMargin, bool horizontal,
                  const LayoutContext& ctx);
Size EstimateLinear(const std::vector<Control*>& children, Size available, int childMargin, bool horizontal,
                    const LayoutContext& ctx);

// Children left to right.
class HBox : public Box {
public:
    ControlKind Kind() const override { return ControlKind::HBox; }
    void Arrange(const Rect& rect, const LayoutContext& ctx) override;

protected:
    Size ContentSize(Size available, const LayoutContext& ctx) override;
};

// Children top to bottom.
class VBox : public Box {
public:
    ControlKind Kind() const override { return ControlKind::VBox; }
    void Arrange(const Rect& rect, const LayoutContext& ctx) override;

protected:
    Size ContentSize(Size available, const LayoutContext& ctx) override;
};

// Shows one child page at a time.
class TabBox : public Box {
public:
    ControlKind Kind() const override { return ControlKind::TabBox; }
    bool SetAttribute(std::string_view name, std::string_view value) override;
    int CurSel() const { return curSel_; }
    bool SelectItem(int index);

protected:
    void ChildrenChanged() override;

private:
    void ShowSelected();
    int curSel_ = 0;
};

// The look of a scroll bar, from the class "vscrollbar" or "hscrollbar" of global.xml ("width" or
// "height" give the thickness; the images are image strings).
struct ScrollBarStyle {
    int thickness = 14;
    bool showButtons = false;  // "showbutton1" / "showbutton2"
    std::string bkNormalImage, bkHotImage, thumbNormalImage, thumbHotImage;
};

// A box whose children run along one axis and may be larger than the box: they scroll.
class ScrollBox : public Box {
public:
    explicit ScrollBox(bool vertical = true) : vertical_(vertical) {}
    ControlKind Kind() const override { return ControlKind::ScrollBox; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    bool Vertical() const { return vertical_; }
    bool ShowsScrollBar() const { return vertical_ ? vScrollBar_ : hScrollBar_; }
    void SetScrollBarShown(bool on);
    ScrollBarStyle BarStyle() const;
    // The scroll bar's area (empty when none is shown) and its thumb inside it.
    Rect ScrollBarRect() const { return scrollBarRect_; }
    Rect ThumbRect() const;
    // The scroll position that puts the thumb's start at `thumbStart` (a coordinate along the box's axis,
    // like the bar's), for a dragged thumb.
    int ScrollPosForThumbAt(int thumbStart) const;
    // The visible part of the children.
    Rect Viewport() const { return viewport_; }
    // Scroll position and its range along the box's axis.
    int ScrollPos() const { return scrollPos_; }
    int ScrollRange() const { return scrollRange_; }
    // Moves the children; raises the scroll change event unless suppressed. Ends an animated scroll.
    void SetScrollPos(int pos);
    // Scrolls to `pos` in steps (the view steps it while it runs); the scroll change events are held back
    // until it ends, which raises one.
    void AnimateScrollTo(int pos);
    bool IsScrollAnimating() const { return animating_; }
    // One step of the animated scroll; false once it has ended (or none runs).
    bool StepScrollAnimation();
    void ScrollBy(int delta) { SetScrollPos(scrollPos_ + delta); }
    int ScrollUnit() const { return scrollUnit_; }
    // While suppressed (e.g. during an animated scroll the code started), no scroll change events.
    void SetScrollEventsSuppressed(bool on) { (animating_ ? heldSuppression_ : scrollEventsSuppressed_) = on; }
    bool ScrollEventsSuppressed() const { return scrollEventsSuppressed_; }
    // Where each child begins along the axis at scroll position 0: the first at 0, each next at
    // the previous offset plus the previous child's extent and the child margin.
    const std::vector<int>& ItemOffsets() const { return itemOffsets_; }

    void Arrange(const Rect& rect, const LayoutContext& ctx) override;

protected:
    Size ContentSize(Size available, const LayoutContext& ctx) override;

private:
    bool vertical_;
    bool vScrollBar_ = false;
    bool hScrollBar_ = false;
    void MoveTo(int pos);
    void EndScrollAnimation();

    bool scrollEventsSuppressed_ = false;
    bool animating_ = false;
    bool heldSuppression_ = false;
    int animationTarget_ = 0;
    int scrollPos_ = 0;
    int scrollRange_ = 0;
    int scrollUnit_ = 30;
    Rect viewport_;
    Rect scrollBarRect_;
    std::vector<int> itemOffsets_;
};

class ListItem;

// A scrolling list of selectable items (VListBox vertical, HListBox horizontal).
class ListBox : public ScrollBox {
public:
    explicit ListBox(bool vertical = true) : ScrollBox(vertical) {}
    ControlKind Kind() const override { return ControlKind::ListBox; }
    int CurSel() const { return curSel_; }
    // Selects the item at an index (-1: none); with `raiseEvent` the list raises its select event.
    bool SelectItem(int index, bool raiseEvent = true);

protected:
    void ChildrenChanged() override;

private:
    int curSel_ = -1;
};

// A selectable list item: a box with a selected state and per-state background colours.
class ListItem : public Box {
public:
    ListItem() { SetKeyboardEnabled(true); }
    ControlKind Kind() const override { return ControlKind::ListItem; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    bool IsSelected() const { return selected_; }
    // Changes the look only; ListBox::SelectItem keeps the list's selection.
    void SetSelected(bool selected);
    // The list that holds this item, when it sits in one.
    ListBox* OwnerList() const;
    std::string ColourToPaint() const override;
    std::vector<std::string> ImagesToPaint() const override;
    bool Activate() override;

private:
    bool selected_ = false;
    StateValues selectedColours_;
    std::string selectedImage_;
};

// An element a window's own factory built for a name the kit does not know (e.g. the browser).
class CustomControl : public Control {
public:
    explicit CustomControl(std::string elementName) : element_(std::move(elementName)) {}
    ControlKind Kind() const override { return ControlKind::Custom; }
    const std::string& ElementName() const { return element_; }

private:
    std::string element_;
};

}  // namespace kit
