/*
 * Implements the text controls' attribute handling, their state-dependent painting choices and a
 * text field's editing model. Skin attributes arrive by name through SetAttribute: each class
 * takes its own names, passes the rest to its base and repaints. Label keeps either a fixed text
 * or a language id and picks relayout or repaint when either changes. Option carries out group
 * exclusion through its window. RichEdit keeps a caret and an anchor as byte offsets tied to the
 * text they were placed in, and resets them when the text was changed from code.
 */
#include "kit/model/text_controls.h"

#include <algorithm>
#include <cctype>

#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_measurer.h"
#include "kit/model/text_utils.h"

namespace kit {

TextAlign ParseTextAlign(std::string_view words) {
    TextAlign align;
    std::size_t pos = 0;
    while (pos < words.size()) {
        // Words are split at spaces, commas and pipes; empty and unknown words change nothing, and
        // a later word overrides an earlier one on the same axis, so "right top left" ends as
        // Left, Top.
        std::size_t end = words.find_first_of(" ,|", pos);
        if (end == std::string_view::npos) end = words.size();
        std::string_view w = words.substr(pos, end - pos);
        if (w == "left") align.horizontal = HAlign::Left;
        else if (w == "center" || w == "hcenter") align.horizontal = HAlign::Center;
        else if (w == "right") align.horizontal = HAlign::Right;
        else if (w == "top") align.vertical = VAlign::Top;
        else if (w == "vcenter") align.vertical = VAlign::Center;
        else if (w == "bottom") align.vertical = VAlign::Bottom;
        pos = end + 1;
    }
    return align;
}

// Names not matched here fall to Control's handler, which decides the result; each name matched
// here repaints and returns true.
bool Label::SetAttribute(std::string_view name, std::string_view value) {
    std::string v(value);
    if (name == "text") SetText(v);
    else if (name == "textid") SetTextId(v);
    else if (name == "font") SetFont(v);
    else if (name == "normaltextcolor") textColours_.normal = v;
    else if (name == "hottextcolor") textColours_.hot = v;
    else if (name == "pushedtextcolor") textColours_.pushed = v;
    else if (name == "disabledtextcolor") textColours_.disabled = v;
    else if (name == "align") align_ = ParseTextAlign(value);
    else if (name == "textpadding") textPadding_ = ParseInsets(value);
    else if (name == "singleline") singleLine_ = ParseBool(value);
    else if (name == "pathellipsis") pathEllipsis_ = ParseBool(value);
    else return Control::SetAttribute(name, value);
    Invalidate();
    return true;
}

std::string Label::GetText() const {
    // A fixed text wins, and an id is looked up only when there is no fixed text; the fixed text
    // was already cut in SetText, so only the looked-up text needs BoundedText.
    if (!text_.empty() || textId_.empty()) return text_;
    const Skin* skin = GetSkin();
    // Without a skin, the current language table answers.
    return BoundedText(skin != nullptr ? skin->Language().GetText(textId_) : LanguageTable::Current().GetText(textId_));
}

void Label::SetText(std::string text) {
    // Cutting before the comparison means a long text whose cut form equals the current text
    // changes nothing.
    text = BoundedText(std::move(text));
    if (text_ == text && textId_.empty()) return;
    text_ = std::move(text);
    textId_.clear();
    TextChanged();
}

void Label::SetTextId(std::string id) {
    if (textId_ == id && text_.empty()) return;
    textId_ = std::move(id);
    text_.clear();
    TextChanged();
}

void Label::SetFont(std::string id) {
    font_ = std::move(id);
    TextChanged();
}

void Label::TextChanged() {
    // An auto width or height depends on the text, so layout must run again; a fixed size only
    // needs a repaint.
    if (Width().IsAuto() || Height().IsAuto()) RequestLayout();
    else Invalidate();
}

std::string Label::TextColourToPaint() const {
    const std::string& state = textColours_.For(State());
    // A state with no text colour of its own falls back to the normal colour.
    return state.empty() ? textColours_.normal : state;
}

Size Label::ContentSize(Size available, const LayoutContext& ctx) {
    Size image = Control::ContentSize(available, ctx);
    std::string text = GetText();
    // With no text, the image content size stands alone.
    if (text.empty()) return image;
    const FontInfo* font = ctx.skin != nullptr ? ctx.skin->Globals().Font(font_) : nullptr;
    // A positive available width, less the horizontal padding, becomes the wrap width; otherwise
    // -1, which the measurer takes as no limit.
    int maxWidth = available.width > 0 ? SatSub(available.width, textPadding_.Horizontal()) : -1;
    Size t = ctx.measurer.Measure(text, font, maxWidth, singleLine_);
    // Each side is the larger of the image content size and the text size plus its padding.
    return {std::max(image.width, SatAdd(t.width, textPadding_.Horizontal())),
            std::max(image.height, SatAdd(t.height, textPadding_.Vertical()))};
}

Button::Button() { SetKeyboardEnabled(true); }

bool Button::Activate() {
    // A disabled or hidden button raises nothing and reports false.
    if (!IsEnabled() || !IsVisible()) return false;
    return Fire(EventType::Click);
}

bool Option::SetAttribute(std::string_view name, std::string_view value) {
    std::string v(value);
    if (name == "group") group_ = v;
    else if (name == "selected") Selected(ParseBool(value), false);
    else if (name == "selectednormalimage") selectedImages_.normal = v;
    else if (name == "selectedhotimage") selectedImages_.hot = v;
    else if (name == "selectedpushedimage") selectedImages_.pushed = v;
    else if (name == "selecteddisabledimage") selectedImages_.disabled = v;
    else if (name == "selectednormalcolor") selectedColours_.normal = v;
    else if (name == "selectedhotcolor") selectedColours_.hot = v;
    else if (name == "selectedpushedcolor") selectedColours_.pushed = v;
    else if (name == "selectedtextcolor" || name == "selectednormaltextcolor") selectedTextColours_.normal = v;
    else return Button::SetAttribute(name, value);
    Invalidate();
    return true;
}

void Option::Selected(bool selected, bool raiseEvent) {
    // Returning on an unchanged value also ends the recursion when the other options of the group
    // are unselected.
    if (selected_ == selected) return;
    selected_ = selected;
    // Check boxes never clear others, and an option outside a window has no group to search.
    if (selected && !group_.empty() && Kind() != ControlKind::CheckBox && Window() != nullptr) {
        for (Option* other : Window()->OptionsInGroup(group_)) {
            // The others' unselect events come before this option's own event, and each is raised
            // only with raiseEvent.
            if (other != this) other->Selected(false, raiseEvent);
        }
    }
    Invalidate();
    if (raiseEvent) Fire(selected ? EventType::Select : EventType::Unselect);
}

std::vector<std::string> Option::ImagesToPaint() const {
    if (!selected_) return Button::ImagesToPaint();
    // When selected, the images are the background first, then the selected image for the state,
    // else the selected normal image, else the ordinary state image.
    std::vector<std::string> images;
    if (!BkImage().empty()) images.push_back(BkImage());
    const std::string& state = selectedImages_.For(State());
    if (!state.empty()) images.push_back(state);
    else if (!selectedImages_.normal.empty()) images.push_back(selectedImages_.normal);
    else if (!StateImages().For(State()).empty()) images.push_back(StateImages().For(State()));
    return images;
}

std::string Option::ColourToPaint() const {
    // A selected option with no selected colour for its state and no selected normal colour paints
    // as an unselected one.
    if (selected_) {
        const std::string& state = selectedColours_.For(State());
        if (!state.empty()) return state;
        if (!selectedColours_.normal.empty()) return selectedColours_.normal;
    }
    return Button::ColourToPaint();
}

std::string Option::TextColourToPaint() const {
    // A disabled selected option keeps the ordinary disabled text colour.
    if (selected_ && !selectedTextColours_.normal.empty() && State() != ControlState::Disabled) {
        return selectedTextColours_.normal;
    }
    return Button::TextColourToPaint();
}

bool Option::Activate() {
    if (!IsEnabled() || !IsVisible()) return false;
    // Check boxes and ungrouped options toggle; a grouped option only selects, so clicking the
    // selected one changes nothing and raises only the click.
    if (Kind() == ControlKind::CheckBox || group_.empty()) Selected(!selected_, true);
    else Selected(true, true);
    return Fire(EventType::Click);
}

bool Progress::SetAttribute(std::string_view name, std::string_view value) {
    // min and max are stored as given; the value is not clamped to them here, only the drawn share
    // is.
    if (name == "value") SetValue(ParseInt(value));
    else if (name == "min") min_ = ParseInt(value);
    else if (name == "max") max_ = ParseInt(value);
    else if (name == "hor") horizontal_ = ParseBool(value);
    else if (name == "progresscolor") progressColour_ = std::string(value);
    else if (name == "progressimage") progressImage_ = std::string(value);
    else return Label::SetAttribute(name, value);
    Invalidate();
    return true;
}

void Progress::SetValue(double value) {
    if (value == value_) return;
    value_ = value;
    Invalidate();
}

Rect Progress::ProgressRect() const {
    Rect r = rect_;
    // With max not above min, the filled part is a zero-size rectangle at the top-left corner.
    if (max_ <= min_) return {r.left, r.top, r.left, r.top};
    // With min 0, max 100 and value 25 on a control 200 wide, share is 0.25 and the bar is 50 wide
    // from the left edge; a vertical bar grows up from the bottom, and the product is truncated to
    // whole pixels.
    double share = std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
    if (horizontal_) r.right = r.left + static_cast<int>(r.Width() * share);
    else r.top = r.bottom - static_cast<int>(r.Height() * share);
    return r;
}

RichEdit::RichEdit() { SetKeyboardEnabled(true); }

bool RichEdit::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "number") number_ = ParseBool(value);
    else if (name == "multiline") multiLine_ = ParseBool(value);
    else if (name == "rich") rich_ = ParseBool(value);
    else if (name == "wantreturnmsg") wantReturn_ = ParseBool(value);
    else if (name == "readonly") readOnly_ = ParseBool(value);
    else if (name == "limittext") limitText_ = ParseInt(value);
    else if (name == "focusedimage") focusedImage_ = std::string(value);
    else if (name == "prompttext") promptText_ = std::string(value);
    else return Label::SetAttribute(name, value);
    Invalidate();
    return true;
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string RichEdit::Filtered(std::string_view typed) const {
    std::string kept;
    for (char c : typed) {
        // Filtering works per byte: a number field keeps only ASCII digits, so signs, points and
        // every byte of a multi-byte character are dropped.
        if (number_ && !std::isdigit(static_cast<unsigned char>(c))) continue;
        if (!multiLine_ && (c == '\n' || c == '\r')) continue;
        kept += c;
    }
    return kept;
}

std::string RichEdit::EditText(std::string_view typed) {
    std::string kept = Filtered(typed);
    // The limit counts code points, not bytes; 0 or below means no limit.
    if (limitText_ > 0) kept = FirstCodePoints(kept, static_cast<std::size_t>(limitText_));
    // A text equal to the current fixed text is neither set nor reported by the change event; the
    // kept text is returned either way.
    if (kept != FixedText()) {
        SetText(kept);
        Fire(EventType::TextChange);
    }
    return kept;
}

void RichEdit::SyncCaret() const {
    // A text changed from code differs from the one the caret was placed in, so the caret and
    // anchor move to its end; these members are mutable so the const getters can do this.
    if (caretText_ == FixedText()) return;
    caretText_ = FixedText();
    caret_ = anchor_ = caretText_.size();
}

std::size_t RichEdit::Caret() const {
    SyncCaret();
    return caret_;
}

std::size_t RichEdit::SelectionStart() const {
    SyncCaret();
    return std::min(caret_, anchor_);
}

std::size_t RichEdit::SelectionEnd() const {
    SyncCaret();
    return std::max(caret_, anchor_);
}

std::string RichEdit::SelectedText() const {
    // Offsets are bytes at code-point boundaries, so the substring holds whole characters.
    return FixedText().substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void RichEdit::MoveCaret(int codePoints, bool select) {
    SyncCaret();
    const std::string& text = FixedText();
    if (!select && caret_ != anchor_ && codePoints != 0) {
        // Without Shift an arrow first collapses the selection to its side.
        caret_ = anchor_ = codePoints < 0 ? SelectionStart() : SelectionEnd();
        Invalidate();
        return;
    }
    // Each step backs over continuation bytes to a lead byte: in "aé" (3 bytes), one step left
    // from 3 lands on 1.
    for (; codePoints < 0 && caret_ > 0; ++codePoints) {
        do --caret_;
        while (caret_ > 0 && IsContinuationByte(text[caret_]));
    }
    for (; codePoints > 0 && caret_ < text.size(); --codePoints) {
        do ++caret_;
        while (caret_ < text.size() && IsContinuationByte(text[caret_]));
    }
    // Without select the anchor follows the caret, which leaves no selection.
    if (!select) anchor_ = caret_;
    Invalidate();
}

void RichEdit::MoveCaretToEdge(bool toEnd, bool select) {
    SyncCaret();
    caret_ = toEnd ? FixedText().size() : 0;
    if (!select) anchor_ = caret_;
    Invalidate();
}

void RichEdit::SelectAll() {
    SyncCaret();
    // With the anchor at 0 and the caret at the end, a later Shift move shrinks the selection from
    // its end.
    anchor_ = 0;
    caret_ = FixedText().size();
    Invalidate();
}

bool RichEdit::ReplaceSelection(const std::string& with) {
    std::size_t start = SelectionStart();
    std::size_t end = SelectionEnd();
    std::string text = FixedText();
    // With no selection to remove and no text to add, nothing changes and no event is raised.
    if (start == end && with.empty()) return false;
    text.replace(start, end - start, with);
    caret_ = anchor_ = start + with.size();
    // caretText_ takes the new text before SetText, so SyncCaret keeps the caret after the insert
    // instead of moving it to the end; "abc" with 1 to 2 selected, given "XY", becomes "aXYc" with
    // the caret at 3.
    caretText_ = text;
    SetText(text);
    Invalidate();
    Fire(EventType::TextChange);
    return true;
}

bool RichEdit::InsertText(std::string_view typed) {
    std::string kept = Filtered(typed);
    if (limitText_ > 0) {
        // The room is the limit less the code points that stay outside the selection: with limit 5
        // and text "abcd" with "bc" selected, the room is 3.
        std::size_t others = Utf8Length(FixedText()) - Utf8Length(SelectedText());
        std::size_t room = static_cast<std::size_t>(limitText_) > others ? limitText_ - others : 0;
        kept = FirstCodePoints(kept, room);
    }
    // When everything was filtered out or no room is left, nothing is taken.
    if (kept.empty()) return false;
    return ReplaceSelection(kept);
}

bool RichEdit::DeleteBackward() {
    // An empty selection first grows by one code point to the left; at the start of the text it
    // stays empty and ReplaceSelection returns false.
    if (SelectionStart() == SelectionEnd()) MoveCaret(-1, true);
    return ReplaceSelection({});
}

bool RichEdit::DeleteForward() {
    // The same as DeleteBackward, growing the selection one code point to the right; at the end of
    // the text nothing is deleted.
    if (SelectionStart() == SelectionEnd()) MoveCaret(1, true);
    return ReplaceSelection({});
}

bool RichEdit::PressReturn() {
    // A field that does not ask for Enter raises nothing and returns false.
    if (!wantReturn_) return false;
    Fire(EventType::Return);
    return true;
}

std::vector<std::string> RichEdit::ImagesToPaint() const {
    // The focused image replaces the state images only while the field is focused and enabled; the
    // background image stays beneath it.
    if (IsFocused() && IsEnabled() && !focusedImage_.empty()) {
        std::vector<std::string> images;
        if (!BkImage().empty()) images.push_back(BkImage());
        images.push_back(focusedImage_);
        return images;
    }
    return Label::ImagesToPaint();
}

}  // namespace kit
