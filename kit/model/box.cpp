/*
 * Container controls: child management and layout. Box owns its children, keeps their parent and
 * window links current, and stacks its flow children over each other. HBox, VBox and ScrollBox
 * instead run their children along one axis. EstimateLinear gives the size estimate and
 * ArrangeLinear does the placement; both use the main/cross helpers, so one code path serves both
 * axes. Floating children are skipped by the flow and placed afterwards at their own position.
 * ScrollBox lays out, adds a bar and lays out again on overflow, then shifts children by the
 * scroll position; ListBox and ListItem add a single selection on top.
 */
#include "kit/model/box.h"

#include <algorithm>

#include "kit/model/skin.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_utils.h"

namespace kit {
namespace {

// Along-axis and cross-axis views of sizes and insets.
int Main(Size s, bool h) { return h ? s.width : s.height; }
// With h true the main axis is horizontal: main is width, "before" is left and top is
// cross-before; with h false every pair swaps.
int Cross(Size s, bool h) { return h ? s.height : s.width; }
int MainBefore(const Insets& m, bool h) { return h ? m.left : m.top; }
int MainAfter(const Insets& m, bool h) { return h ? m.right : m.bottom; }
int CrossBefore(const Insets& m, bool h) { return h ? m.top : m.left; }
int CrossAfter(const Insets& m, bool h) { return h ? m.bottom : m.right; }
Length MainLength(const Control& c, bool h) { return h ? c.Width() : c.Height(); }
Length CrossLength(const Control& c, bool h) { return h ? c.Height() : c.Width(); }
Size MakeSize(int main, int cross, bool h) { return h ? Size{main, cross} : Size{cross, main}; }

// The child margins between count children.
int Gaps(int childMargin, std::size_t count) {
    // Saturating product of the margin and count - 1. Callers only pass counts above one, so count
    // - 1 never wraps; the cast is capped at the int maximum. Example: margin 10 between 4
    // children gives 30.
    return SatMul(childMargin, static_cast<int>(std::min<std::size_t>(count - 1, std::numeric_limits<int>::max())));
}

// Space left for a child once its own margin is taken off, floored at 0 so a margin wider than the
// space never yields a negative size.
Size ChildAvailable(const Control& c, Size space) {
    const Insets& m = c.Margin();
    return {std::max(0, SatSub(space.width, m.Horizontal())), std::max(0, SatSub(space.height, m.Vertical()))};
}

// Offset of a child of `extent` inside `space` by its alignment.
int Aligned(int space, int extent, int alignment) {
    // Alignment 1 centres (space 100, extent 40 gives 30), 2 pushes to the far end (60), and any
    // other value keeps the start (0). An extent larger than the space gives a negative offset, so
    // the child overhangs the start.
    if (alignment == 1) return SatSub(space, extent) / 2;
    if (alignment == 2) return SatSub(space, extent);
    return 0;
}

int CrossAlignment(const Control& c, bool h) {
    // The cross axis of a horizontal run is vertical, so it uses the vertical alignment, and the
    // reverse for a vertical run.
    return h ? static_cast<int>(c.VerAlign()) : static_cast<int>(c.HorAlign());
}

}  // namespace

Box::~Box() = default;

bool Box::SetAttribute(std::string_view name, std::string_view value) {
    // Each recognised attribute returns true after its setter; anything else goes to Control,
    // whose result is passed back.
    if (name == "padding") SetPadding(ParseInsets(value));
    else if (name == "childmargin") SetChildMargin(ParseInt(value));
    else if (name == "mousechild") mouseChild_ = ParseBool(value);
    else return Control::SetAttribute(name, value);
    return true;
}

void Box::SetPadding(const Insets& p) {
    padding_ = p;
    // Padding and child margin both change child rectangles, so each setter asks for a new layout
    // instead of moving children itself.
    RequestLayout();
}

void Box::SetChildMargin(int m) {
    childMargin_ = m;
    RequestLayout();
}

Control* Box::ItemAt(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }

int Box::IndexOf(const Control* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // Linear search by pointer identity; -1 means the control is not a direct child, since
        // grandchildren are not searched.
        if (children_[i].get() == child) return static_cast<int>(i);
    }
    return -1;
}

Control* Box::Add(std::unique_ptr<Control> child) { return AddAt(std::move(child), children_.size()); }

Control* Box::AddAt(std::unique_ptr<Control> child, std::size_t index) {
    if (!child) return nullptr;
    Control* raw = child.get();
    // Parent and window links are set before the child enters the list, so ChildrenChanged
    // overrides already see a fully attached child.
    raw->SetParent(this);
    raw->AttachToWindow(Window());
    // The index is clamped to the current size, so any larger index appends. The returned raw
    // pointer stays valid while the box owns the child.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    ChildrenChanged();
    RequestLayout();
    return raw;
}

bool Box::MoveChild(Control* child, std::size_t index) {
    int from = IndexOf(child);
    if (from < 0) return false;
    // The child is taken out before the target index is clamped, so the index counts positions in
    // the shortened list. Example: moving the first of three children to index 2 gives size 2
    // after the erase, so it lands last.
    auto it = children_.begin() + from;
    std::unique_ptr<Control> moving = std::move(*it);
    children_.erase(it);
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(moving));
    ChildrenChanged();
    RequestLayout();
    return true;
}

bool Box::Remove(Control* child) {
    int index = IndexOf(child);
    return index >= 0 && RemoveAt(static_cast<std::size_t>(index));
}

bool Box::RemoveAt(std::size_t index) {
    if (index >= children_.size()) return false;
    // The window is told before the erase, while the child is still alive; the erase then destroys
    // it.
    if (Window() != nullptr) Window()->ControlRemoved(*children_[index]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    ChildrenChanged();
    RequestLayout();
    return true;
}

void Box::RemoveAll() {
    if (Window() != nullptr) {
        // Every child is reported to the window before the clear destroys them all.
        for (auto& c : children_) Window()->ControlRemoved(*c);
    }
    children_.clear();
    ChildrenChanged();
    RequestLayout();
}

Control* Box::FindSubControl(std::string_view name) {
    // Depth first: a child box is searched through its own FindSubControl, which also matches the
    // box's own name, before later siblings are tried.
    if (Name() == name) return this;
    for (auto& c : children_) {
        if (auto* box = dynamic_cast<Box*>(c.get())) {
            if (Control* found = box->FindSubControl(name)) return found;
        } else if (c->Name() == name) {
            return c.get();
        }
    }
    return nullptr;
}

void Box::AttachToWindow(SkinWindow* window) {
    Control::AttachToWindow(window);
    // Attaching recurses so the whole subtree points at the same window.
    for (auto& c : children_) c->AttachToWindow(window);
}

std::vector<Control*> Box::FlowChildren() const {
    std::vector<Control*> flow;
    for (auto& c : children_) {
        // TakesPlace and not floating; floating children are placed separately by ArrangeFloat.
        if (c->TakesPlace() && !c->IsFloat()) flow.push_back(c.get());
    }
    return flow;
}

void Box::ArrangeFloat(Control& child, const LayoutContext& ctx) const {
    const Rect& pos = child.FloatPos();
    // The float position is relative to this box's top-left corner. A stretch dimension takes the
    // position rectangle's width or height; any other uses the child's estimate for that
    // rectangle.
    Size wanted = child.EstimateSize({pos.Width(), pos.Height()}, ctx);
    int w = child.Width().IsStretch() ? pos.Width() : wanted.width;
    int h = child.Height().IsStretch() ? pos.Height() : wanted.height;
    int left = SatAdd(rect_.left, pos.left);
    int top = SatAdd(rect_.top, pos.top);
    child.Arrange({left, top, SatAdd(left, w), SatAdd(top, h)}, ctx);
}

Size Box::ContentSize(Size available, const LayoutContext& ctx) {
    // Children are measured inside the box less its padding, and the padding is added back to the
    // result.
    Size space{std::max(0, SatSub(available.width, padding_.Horizontal())),
               std::max(0, SatSub(available.height, padding_.Vertical()))};
    Size content;
    for (Control* c : FlowChildren()) {
        Size s = c->EstimateSize(ChildAvailable(*c, space), ctx);
        // Stretch dimensions count as zero so a stretching child never enlarges the estimate; the
        // box's size comes from the widest and tallest fixed children plus their margins.
        if (c->Width().IsStretch()) s.width = 0;
        if (c->Height().IsStretch()) s.height = 0;
        content.width = std::max(content.width, SatAdd(s.width, c->Margin().Horizontal()));
        content.height = std::max(content.height, SatAdd(s.height, c->Margin().Vertical()));
    }
    return {SatAdd(content.width, padding_.Horizontal()), SatAdd(content.height, padding_.Vertical())};
}

void Box::Arrange(const Rect& rect, const LayoutContext& ctx) {
    // rect_ is stored first, because ArrangeFloat offsets floating children from it.
    rect_ = rect;
    Rect content = Deflate(rect, padding_);
    Size space{content.Width(), content.Height()};
    for (Control* c : FlowChildren()) {
        Size avail = ChildAvailable(*c, space);
        Size s = c->EstimateSize(avail, ctx);
        // In the plain box every flow child gets the whole padded area less its margin, so stretch
        // dimensions fill it and fixed ones are aligned inside it; children overlap.
        if (c->Width().IsStretch()) s.width = avail.width;
        if (c->Height().IsStretch()) s.height = avail.height;
        const Insets& m = c->Margin();
        int left = SatAdd(SatAdd(content.left, m.left), Aligned(avail.width, s.width, static_cast<int>(c->HorAlign())));
        int top = SatAdd(SatAdd(content.top, m.top), Aligned(avail.height, s.height, static_cast<int>(c->VerAlign())));
        c->Arrange({left, top, SatAdd(left, s.width), SatAdd(top, s.height)}, ctx);
    }
    // Floating children are placed after the flow children, and only when visible.
    for (auto& c : children_) {
        if (c->IsVisible() && c->IsFloat()) ArrangeFloat(*c, ctx);
    }
}

Control* Box::FindAt(Point p) {
    // Children are searched from last to first, so a later child wins over an earlier one at the
    // same point. With mouseChild_ false the children are never hit. A point outside the box never
    // reaches children, even when they extend past it.
    if (!IsVisible() || !rect_.Contains(p)) return nullptr;
    if (mouseChild_) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            if (Control* hit = (*it)->FindAt(p)) return hit;
        }
    }
    // A point inside a box that is not mouse enabled and hits no child yields nullptr, not the
    // box.
    return IsMouseEnabled() ? this : nullptr;
}

void Box::Offset(int dx, int dy) {
    Control::Offset(dx, dy);
    // Offset moves the whole subtree, which is how ScrollBox shifts its content without a new
    // layout.
    for (auto& c : children_) c->Offset(dx, dy);
}

Size EstimateLinear(const std::vector<Control*>& children, Size available, int childMargin, bool h,
                    const LayoutContext& ctx) {
    int main = 0;
    int cross = 0;
    for (Control* c : children) {
        Size s = c->EstimateSize(ChildAvailable(*c, available), ctx);
        // Stretch lengths count as zero on either axis, as in Box::ContentSize. The main extent
        // sums sizes and margins; the cross extent is the largest child plus its cross margins.
        int along = MainLength(*c, h).IsStretch() ? 0 : Main(s, h);
        int across = CrossLength(*c, h).IsStretch() ? 0 : Cross(s, h);
        main = SatAdd(main, SatAdd(SatAdd(along, MainBefore(c->Margin(), h)), MainAfter(c->Margin(), h)));
        cross = std::max(cross, SatAdd(SatAdd(across, CrossBefore(c->Margin(), h)), CrossAfter(c->Margin(), h)));
    }
    // Gaps are only added between two or more children, so an empty or single-child run has no
    // margin.
    if (children.size() > 1) main = SatAdd(main, Gaps(childMargin, children.size()));
    return MakeSize(main, cross, h);
}

// Two passes: the first measures fixed children and counts stretch ones, the second hands out the
// remaining space and places each child in turn.
int ArrangeLinear(const std::vector<Control*>& children, const Rect& content, int childMargin, bool h,
                  const LayoutContext& ctx) {
    Size space{content.Width(), content.Height()};
    std::vector<Size> sizes(children.size());
    int used = 0;
    int stretchCount = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Control& c = *children[i];
        sizes[i] = c.EstimateSize(ChildAvailable(c, space), ctx);
        // Main margins always count as used; a stretch child's own length is left for the share.
        used = SatAdd(used, SatAdd(MainBefore(c.Margin(), h), MainAfter(c.Margin(), h)));
        if (MainLength(c, h).IsStretch()) ++stretchCount;
        else used = SatAdd(used, Main(sizes[i], h));
    }
    if (children.size() > 1) used = SatAdd(used, Gaps(childMargin, children.size()));
    // Example: width 300, a fixed child of 50, two stretch children and child margin 10 use 50 +
    // 20 = 70, so 230 is left and each stretch child gets 115. With 231 left the share is still
    // 115 and the extra 1 goes to the last stretch child only.
    int left = std::max(0, SatSub(Main(space, h), used));
    int share = stretchCount > 0 ? left / stretchCount : 0;
    int extra = stretchCount > 0 ? left - share * stretchCount : 0;

    int pos = h ? content.left : content.top;
    int crossStart = h ? content.top : content.left;
    int stretchSeen = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Control& c = *children[i];
        const Insets& m = c.Margin();
        int along = Main(sizes[i], h);
        if (MainLength(c, h).IsStretch()) {
            // The min/max clamp runs after the share is handed out, and the difference is not
            // given to other children, so the run may overflow or fall short of the content. A
            // limit of 0 or less means no limit.
            along = share + (++stretchSeen == stretchCount ? extra : 0);
            int low = h ? c.MinWidth() : c.MinHeight();
            int high = h ? c.MaxWidth() : c.MaxHeight();
            if (high > 0) along = std::min(along, high);
            if (low > 0) along = std::max(along, low);
        }
        int crossSpace = std::max(0, SatSub(SatSub(Cross(space, h), CrossBefore(m, h)), CrossAfter(m, h)));
        // A stretch child fills the cross space less its cross margins; others keep their estimate
        // and are aligned inside that space.
        int across = CrossLength(c, h).IsStretch() ? crossSpace : Cross(sizes[i], h);
        pos = SatAdd(pos, MainBefore(m, h));
        int crossPos = SatAdd(SatAdd(crossStart, CrossBefore(m, h)), Aligned(crossSpace, across, CrossAlignment(c, h)));
        int end = SatAdd(pos, along);
        int crossEnd = SatAdd(crossPos, across);
        Rect r = h ? Rect{pos, crossPos, end, crossEnd} : Rect{crossPos, pos, crossEnd, end};
        c.Arrange(r, ctx);
        // pos moves past the child, its after-margin and one child margin, so the next child
        // starts just after the gap.
        pos = SatAdd(pos, SatAdd(SatAdd(along, MainAfter(m, h)), childMargin));
    }
    // The last child adds a trailing child margin, which is taken back so the returned extent runs
    // from the content start to the last child's after-margin. Example above:
    // 50+10+115+10+115+10-10 = 300.
    if (!children.empty()) pos = SatSub(pos, childMargin);
    return SatSub(pos, h ? content.left : content.top);
}

void HBox::Arrange(const Rect& rect, const LayoutContext& ctx) {
    rect_ = rect;
    // Only flow children go through the linear run; floating ones are placed afterwards from the
    // stored rect_.
    ArrangeLinear(FlowChildren(), Deflate(rect, Padding()), ChildMargin(), true, ctx);
    for (std::size_t i = 0; i < Count(); ++i) {
        if (ItemAt(i)->IsVisible() && ItemAt(i)->IsFloat()) ArrangeFloat(*ItemAt(i), ctx);
    }
}

Size HBox::ContentSize(Size available, const LayoutContext& ctx) {
    Size space{std::max(0, SatSub(available.width, Padding().Horizontal())),
               std::max(0, SatSub(available.height, Padding().Vertical()))};
    // Same shape as Box::ContentSize, but the children add up along the width instead of
    // overlapping.
    Size s = EstimateLinear(FlowChildren(), space, ChildMargin(), true, ctx);
    return {SatAdd(s.width, Padding().Horizontal()), SatAdd(s.height, Padding().Vertical())};
}

void VBox::Arrange(const Rect& rect, const LayoutContext& ctx) {
    rect_ = rect;
    ArrangeLinear(FlowChildren(), Deflate(rect, Padding()), ChildMargin(), false, ctx);
    for (std::size_t i = 0; i < Count(); ++i) {
        if (ItemAt(i)->IsVisible() && ItemAt(i)->IsFloat()) ArrangeFloat(*ItemAt(i), ctx);
    }
}

Size VBox::ContentSize(Size available, const LayoutContext& ctx) {
    Size space{std::max(0, SatSub(available.width, Padding().Horizontal())),
               std::max(0, SatSub(available.height, Padding().Vertical()))};
    Size s = EstimateLinear(FlowChildren(), space, ChildMargin(), false, ctx);
    return {SatAdd(s.width, Padding().Horizontal()), SatAdd(s.height, Padding().Vertical())};
}

// A "selectedid" value is stored without a range check; any index that matches no child leaves
// every page hidden.
bool TabBox::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "selectedid") {
        curSel_ = ParseInt(value);
        ShowSelected();
        return true;
    }
    return Box::SetAttribute(name, value);
}

bool TabBox::SelectItem(int index) {
    // Unlike the attribute, this rejects any index outside the children and leaves the current
    // page shown.
    if (index < 0 || static_cast<std::size_t>(index) >= Count()) return false;
    curSel_ = index;
    ShowSelected();
    return true;
}

// Runs after every add, move or remove, so a new child is hidden unless it lands on the selected
// index. The index is not adjusted, so insertion can change which page shows.
void TabBox::ChildrenChanged() { ShowSelected(); }

void TabBox::ShowSelected() {
    // Visibility is the only state changed; FlowChildren then leaves hidden pages out of layout.
    for (std::size_t i = 0; i < Count(); ++i) ItemAt(i)->SetVisible(static_cast<int>(i) == curSel_);
}

bool ScrollBox::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "vscrollbar") vScrollBar_ = ParseBool(value);
    else if (name == "hscrollbar") hScrollBar_ = ParseBool(value);
    else if (name == "scrollunit") scrollUnit_ = ParseInt(value, 30);
    else return Box::SetAttribute(name, value);
    // Any ScrollBox attribute handled here asks for a layout; attributes passed to Box follow
    // Box's rules.
    RequestLayout();
    return true;
}

void ScrollBox::SetScrollBarShown(bool on) {
    (vertical_ ? vScrollBar_ : hScrollBar_) = on;
    RequestLayout();
}

Size ScrollBox::ContentSize(Size available, const LayoutContext& ctx) {
    Size space{std::max(0, SatSub(available.width, Padding().Horizontal())),
               std::max(0, SatSub(available.height, Padding().Vertical()))};
    // A vertical ScrollBox runs its children like a VBox (h false) and a horizontal one like an
    // HBox.
    Size s = EstimateLinear(FlowChildren(), space, ChildMargin(), !vertical_, ctx);
    return {SatAdd(s.width, Padding().Horizontal()), SatAdd(s.height, Padding().Vertical())};
}

void ScrollBox::Arrange(const Rect& rect, const LayoutContext& ctx) {
    rect_ = rect;
    viewport_ = Deflate(rect, Padding());
    // The bar rectangle is reset each layout so ThumbRect sees an empty bar whenever none is
    // needed.
    scrollBarRect_ = {};
    auto flow = FlowChildren();
    int extent = ArrangeLinear(flow, viewport_, ChildMargin(), !vertical_, ctx);
    int view = vertical_ ? viewport_.Height() : viewport_.Width();
    if (ShowsScrollBar() && extent > view) {
        // The bar takes its strip from the side, and the children are laid out again beside it.
        const int thickness = BarStyle().thickness;
        if (vertical_) {
            // The bar strip comes from the outer rect, not the padded one, while the viewport
            // loses the same thickness. The viewport is floored at zero size so a bar thicker than
            // the viewport cannot invert it.
            scrollBarRect_ = {SatSub(rect.right, thickness), rect.top, rect.right, rect.bottom};
            viewport_.right = std::max(viewport_.left, SatSub(viewport_.right, thickness));
        } else {
            scrollBarRect_ = {rect.left, SatSub(rect.bottom, thickness), rect.right, rect.bottom};
            viewport_.bottom = std::max(viewport_.top, SatSub(viewport_.bottom, thickness));
        }
        // Second pass so stretch children and the extent reflect the narrower viewport.
        extent = ArrangeLinear(flow, viewport_, ChildMargin(), !vertical_, ctx);
        view = vertical_ ? viewport_.Height() : viewport_.Width();
    }
    itemOffsets_.clear();
    for (Control* c : flow) {
        // Offsets are read before the scroll shift below and measured to each child's margin
        // start, so they describe scroll position 0.
        itemOffsets_.push_back(vertical_ ? SatSub(SatSub(c->GetRect().top, c->Margin().top), viewport_.top)
                                         : SatSub(SatSub(c->GetRect().left, c->Margin().left), viewport_.left));
    }
    // Example: content extent 500 in a view of 200 gives range 300. A stored position past a
    // shrunk range is clamped before the children are shifted back by it.
    scrollRange_ = std::max(0, SatSub(extent, view));
    scrollPos_ = std::clamp(scrollPos_, 0, scrollRange_);
    for (Control* c : flow) c->Offset(vertical_ ? 0 : -scrollPos_, vertical_ ? -scrollPos_ : 0);
    for (std::size_t i = 0; i < Count(); ++i) {
        // Floating children are placed after the scroll shift and are not moved by it.
        if (ItemAt(i)->IsVisible() && ItemAt(i)->IsFloat()) ArrangeFloat(*ItemAt(i), ctx);
    }
}

ScrollBarStyle ScrollBox::BarStyle() const {
    ScrollBarStyle style;
    const Skin* skin = GetSkin();
    const AttributeList* attributes =
        skin != nullptr ? skin->Globals().Class(vertical_ ? "vscrollbar" : "hscrollbar") : nullptr;
    if (attributes == nullptr) return style;
    for (const auto& [key, value] : *attributes) {
        // The vertical bar's thickness comes from "width" and the horizontal bar's from "height".
        // An unparsable value is passed the current thickness as ParseInt's second argument.
        if (key == (vertical_ ? "width" : "height")) style.thickness = ParseInt(value, style.thickness);
        else if (key == "showbutton1" || key == "showbutton2")
            style.showButtons = style.showButtons || ParseBool(value);
        else if (key == "bknormalimage") style.bkNormalImage = value;
        else if (key == "bkhotimage") style.bkHotImage = value;
        else if (key == "thumbnormalimage") style.thumbNormalImage = value;
        else if (key == "thumbhotimage") style.thumbHotImage = value;
    }
    return style;
}

Rect ScrollBox::ThumbRect() const {
    Rect bar = scrollBarRect_;
    if (bar.IsEmpty()) return bar;
    int track = vertical_ ? bar.Height() : bar.Width();
    int view = vertical_ ? viewport_.Height() : viewport_.Width();
    int total = SatAdd(view, scrollRange_);
    // The thumb's share of the track matches the view's share of the whole content. Example: track
    // 100, view 200, range 300 gives total 500 and share 40. 64-bit math keeps track times view
    // from overflowing.
    int share = total > 0 ? Saturated(int64_t{track} * view / total) : track;
    // The thumb is never shorter than the bar's thickness (its smaller side) and never longer than
    // the track.
    int length = total > 0 ? std::max(bar.Width() < bar.Height() ? bar.Width() : bar.Height(), share) : track;
    length = std::min(length, track);
    // The free track is spread linearly over the range. Example: track 100, thumb 40, position 150
    // of 300 gives offset 60*150/300 = 30.
    int offset = scrollRange_ > 0 ? Saturated(int64_t{SatSub(track, length)} * scrollPos_ / scrollRange_) : 0;
    int start = SatAdd(vertical_ ? bar.top : bar.left, offset);
    if (vertical_) return {bar.left, start, bar.right, SatAdd(start, length)};
    return {start, bar.top, SatAdd(start, length), bar.bottom};
}

int ScrollBox::ScrollPosForThumbAt(int thumbStart) const {
    Rect bar = scrollBarRect_;
    Rect thumb = ThumbRect();
    // Inverse of ThumbRect. A thumb filling the whole bar, no bar, or a zero range maps to 0.
    int free = vertical_ ? bar.Height() - thumb.Height() : bar.Width() - thumb.Width();
    if (free <= 0 || scrollRange_ <= 0) return 0;
    int offset = std::clamp(thumbStart - (vertical_ ? bar.top : bar.left), 0, free);
    // Rounded to the nearest position, so the thumb lands where it was dropped.
    return static_cast<int>((static_cast<long long>(offset) * scrollRange_ + free / 2) / free);
}

void ScrollBox::SetScrollPos(int pos) {
    // Ending a running animation may raise its own change event before this move.
    if (animating_) EndScrollAnimation();
    int before = scrollPos_;
    MoveTo(pos);
    // An event is raised only when the clamped position really changed.
    if (scrollPos_ != before && !scrollEventsSuppressed_) Fire(EventType::ScrollChange);
}

void ScrollBox::MoveTo(int pos) {
    pos = std::clamp(pos, 0, scrollRange_);
    if (pos == scrollPos_) return;
    // Children move opposite to the scroll: scrolling forward by 20 gives delta -20, shifting them
    // up or left. No event is raised here.
    int delta = scrollPos_ - pos;
    scrollPos_ = pos;
    for (Control* c : FlowChildren()) c->Offset(vertical_ ? 0 : delta, vertical_ ? delta : 0);
    Invalidate();
}

void ScrollBox::AnimateScrollTo(int pos) {
    pos = std::clamp(pos, 0, scrollRange_);
    // On the first call the current suppression is saved and events are suppressed. Later calls
    // while running only move the target, so the saved value is never overwritten.
    if (!animating_) {
        if (pos == scrollPos_) return;
        heldSuppression_ = scrollEventsSuppressed_;
        scrollEventsSuppressed_ = true;
        animating_ = true;
    }
    animationTarget_ = pos;
    Invalidate();
}

bool ScrollBox::StepScrollAnimation() {
    if (!animating_) return false;
    // A quarter of the way left per step, at least one pixel: fast at first, gentle at the end.
    int target = std::clamp(animationTarget_, 0, scrollRange_);
    int left = target - scrollPos_;
    int step = left / 4;
    // Example toward 100 from 0: steps of 25, 18, 14, ... until left/4 is 0, then single pixels.
    if (step == 0) step = left > 0 ? 1 : -1;
    if (left != 0) MoveTo(scrollPos_ + step);
    if (scrollPos_ != target) return true;
    EndScrollAnimation();
    return false;
}

void ScrollBox::EndScrollAnimation() {
    animating_ = false;
    // The saved suppression is restored, including any change made through
    // SetScrollEventsSuppressed while animating. One event then covers the whole animation, even
    // if the position ended where it began.
    scrollEventsSuppressed_ = heldSuppression_;
    if (!scrollEventsSuppressed_) Fire(EventType::ScrollChange);
}

bool ListBox::SelectItem(int index, bool raiseEvent) {
    // Indexes at or past the end fail. Anything below -1 becomes -1, clearing the selection.
    if (index >= static_cast<int>(Count())) return false;
    if (index < -1) index = -1;
    curSel_ = index;
    for (std::size_t i = 0; i < Count(); ++i) {
        // Only ListItem children get the selected look; other children are skipped but still count
        // toward indexes.
        if (auto* item = dynamic_cast<ListItem*>(ItemAt(i))) item->SetSelected(static_cast<int>(i) == index);
    }
    // The select event is raised even when the index was already selected, but never for -1.
    if (raiseEvent && index >= 0) Fire(EventType::Select);
    return true;
}

void ListBox::ChildrenChanged() {
    // Only a selection past the new end is dropped; an index still in range is kept as is after
    // moves or removals.
    if (curSel_ >= static_cast<int>(Count())) curSel_ = -1;
}

bool ListItem::SetAttribute(std::string_view name, std::string_view value) {
    // A copy is made because the colour and image fields hold std::string values.
    std::string v(value);
    if (name == "selectednormalcolor") selectedColours_.normal = v;
    else if (name == "selectedhotcolor") selectedColours_.hot = v;
    else if (name == "selectedpushedcolor") selectedColours_.pushed = v;
    else if (name == "selectednormalimage") selectedImage_ = v;
    else if (name == "selected") SetSelected(ParseBool(value));
    else return Box::SetAttribute(name, value);
    // Every attribute handled here repaints, including "selected", which also repaints through
    // SetSelected.
    Invalidate();
    return true;
}

void ListItem::SetSelected(bool selected) {
    // No repaint when the state is unchanged.
    if (selected_ == selected) return;
    selected_ = selected;
    Invalidate();
}

ListBox* ListItem::OwnerList() const { return dynamic_cast<ListBox*>(Parent()); }

std::string ListItem::ColourToPaint() const {
    if (selected_) {
        // A selected item prefers its colour for the current state, then its selected normal
        // colour, and only then the box's usual colour.
        const std::string& state = selectedColours_.For(State());
        if (!state.empty()) return state;
        if (!selectedColours_.normal.empty()) return selectedColours_.normal;
    }
    return Box::ColourToPaint();
}

std::vector<std::string> ListItem::ImagesToPaint() const {
    if (selected_ && !selectedImage_.empty()) {
        std::vector<std::string> images;
        // The box's background image, when set, comes first in the list and the selected image
        // follows.
        if (!BkImage().empty()) images.push_back(BkImage());
        images.push_back(selectedImage_);
        return images;
    }
    return Box::ImagesToPaint();
}

bool ListItem::Activate() {
    if (!IsEnabled() || !IsVisible()) return false;
    // Inside a ListBox, activating an unselected item selects it and raises the list's select
    // event before the item's click event.
    if (ListBox* list = OwnerList()) {
        int index = list->IndexOf(this);
        if (index != list->CurSel()) list->SelectItem(index, true);
    }
    // A disabled or hidden item returns false without firing. Otherwise the result is whatever
    // firing the click event returns.
    return Fire(EventType::Click);
}

}  // namespace kit
