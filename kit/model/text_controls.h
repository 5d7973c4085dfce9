#pragma once

#include <string>
#include <string_view>

#include "kit/model/control.h"

namespace kit {

// Text alignment inside a label or text field ("align").
struct TextAlign {
    HAlign horizontal = HAlign::Left;
    VAlign vertical = VAlign::Top;
    bool operator==(const TextAlign&) const = default;
};
TextAlign ParseTextAlign(std::string_view words);

// A control with a fixed text or a language text id, a font, text colours per state, alignment,
// text padding and wrapping. A single-line label may show its text as a path ("pathellipsis"): what does not
// fit is left out at its start, so its end stays in sight, and the whole text is its tooltip; the text itself
// stays exact.
class Label : public Control {
public:
    ControlKind Kind() const override { return ControlKind::Label; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    // The fixed text, or else the language text of the id, looked up now; either one cut to the bound
    // on a text a control lays out.
    std::string GetText() const;
    const std::string& FixedText() const { return text_; }
    const std::string& TextId() const { return textId_; }
    // Setting one clears the other; setting the current value does nothing.
    void SetText(std::string text);
    void SetTextId(std::string id);

    const std::string& FontId() const { return font_; }
    void SetFont(std::string id);
    const StateValues& TextColours() const { return textColours_; }
    // The colour name or value the text is drawn in now.
    virtual std::string TextColourToPaint() const;
    const TextAlign& Align() const { return align_; }
    const Insets& TextPadding() const { return textPadding_; }
    bool SingleLine() const { return singleLine_; }
    bool PathEllipsis() const { return pathEllipsis_; }
    // The rectangle the text is laid into: the control less its text padding.
    Rect TextRect() const { return Deflate(rect_, textPadding_); }

protected:
    Size ContentSize(Size available, const LayoutContext& ctx) override;

private:
    void TextChanged();

    std::string text_;
    std::string textId_;
    std::string font_;
    StateValues textColours_;
    TextAlign align_;
    Insets textPadding_;
    bool singleLine_ = true;
    bool pathEllipsis_ = false;
};

// A label that takes clicks, Enter and space; raises the click event.
class Button : public Label {
public:
    Button();
    ControlKind Kind() const override { return ControlKind::Button; }
    bool Activate() override;
};

// A button with a selected state; options of one group exclude each other within their window.
class Option : public Button {
public:
    ControlKind Kind() const override { return ControlKind::Option; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    bool IsSelected() const { return selected_; }
    // Changes the selection; with `raiseEvent` the select or unselect event follows. Selecting an
    // option of a group unselects the others of that group (check boxes have no group).
    void Selected(bool selected, bool raiseEvent);
    const std::string& Group() const { return group_; }
    void SetGroup(std::string group) { group_ = std::move(group); }
    const StateValues& SelectedImages() const { return selectedImages_; }
    const StateValues& SelectedColours() const { return selectedColours_; }
    const StateValues& SelectedTextColours() const { return selectedTextColours_; }

    std::vector<std::string> ImagesToPaint() const override;
    std::string ColourToPaint() const override;
    std::string TextColourToPaint() const override;
    bool Activate() override;

private:
    bool selected_ = false;
    std::string group_;
    StateValues selectedImages_;
    StateValues selectedColours_;
    StateValues selectedTextColours_;
};

// An option outside any group: a click toggles it.
class CheckBox : public Option {
public:
    ControlKind Kind() const override { return ControlKind::CheckBox; }
};

// A progress bar: value in min to max, horizontal or vertical, a bar colour or image.
class Progress : public Label {
public:
    ControlKind Kind() const override { return ControlKind::Progress; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    double Value() const { return value_; }
    void SetValue(double value);
    int Min() const { return min_; }
    int Max() const { return max_; }
    bool Horizontal() const { return horizontal_; }
    const std::string& ProgressColour() const { return progressColour_; }
    const std::string& ProgressImage() const { return progressImage_; }
    // The filled part of the control.
    Rect ProgressRect() const;

private:
    double value_ = 0;
    int min_ = 0;
    int max_ = 100;
    bool horizontal_ = true;
    std::string progressColour_;
    std::string progressImage_;
};

// A text field. The view edits the text and reports it with EditText; Enter is reported with
// PressReturn when the field asks for it.
class RichEdit : public Label {
public:
    RichEdit();
    ControlKind Kind() const override { return ControlKind::RichEdit; }
    bool SetAttribute(std::string_view name, std::string_view value) override;

    bool NumberOnly() const { return number_; }
    bool MultiLine() const { return multiLine_; }
    bool Rich() const { return rich_; }
    bool WantReturn() const { return wantReturn_; }
    bool ReadOnly() const { return readOnly_; }
    int LimitText() const { return limitText_; }
    const std::string& FocusedImage() const { return focusedImage_; }
    const std::string& PromptText() const { return promptText_; }

    // A text the user typed: digits only for a number field, cut at the limit; raises the text
    // change event when the text changed. Returns the text kept.
    std::string EditText(std::string_view typed);

    // Editing at the caret as a player does it. Positions are byte offsets at code-point boundaries;
    // the selection runs between the anchor and the caret. A text set from code puts the caret at its
    // end and raises no change event.
    std::size_t Caret() const;
    std::size_t SelectionStart() const;
    std::size_t SelectionEnd() const;
    std::string SelectedText() const;
    // By whole code points; with `select` the selection grows from its anchor, else it ends.
    void MoveCaret(int codePoints, bool select);
    void MoveCaretToEdge(bool toEnd, bool select);
    void SelectAll();
    // Typed or pasted text in place of the selection (filtered and cut as EditText does); the
    // change event when the text changed. False when nothing of it was taken.
    bool InsertText(std::string_view typed);
    // Backspace and Delete: the selection, else the code point before or after the caret.
    bool DeleteBackward();
    bool DeleteForward();
    // Enter in the field: raises the return event when the field asks for it.
    bool PressReturn();

    std::vector<std::string> ImagesToPaint() const override;

private:
    bool number_ = false;
    bool multiLine_ = false;
    bool rich_ = false;
    bool wantReturn_ = false;
    bool readOnly_ = false;
    int limitText_ = 0;
    std::string focusedImage_;
    std::string promptText_;

    void SyncCaret() const;
    std::string Filtered(std::string_view typed) const;
    bool ReplaceSelection(const std::string& with);

    // The caret belongs to the text it was placed in; another text (set from code) moves it to the end.
    mutable std::string caretText_;
    mutable std::size_t caret_ = 0;
    mutable std::size_t anchor_ = 0;
};

}  // namespace kit
