/*
 * Paints a skin window's controls with QPainter, depth first from a given control. PaintTree
 * decides whether a control and its subtree draw, applies any fade alpha and narrows the clip for
 * a box's children. PaintControl then layers the fill colour, the state images, a progress bar,
 * the text and the keyboard focus mark, each drawn over the one before. Images come from
 * ImageCache and are drawn as nine-grids. Each step saves and restores the painter, so opacity and
 * clip changes stay within the control being painted.
 */
#include "kit/view/control_painter.h"

#include <QFontMetrics>
#include <QTextOption>

#include <algorithm>

#include "kit/model/box.h"
#include "kit/model/skin.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_controls.h"
#include "kit/view/font_catalog.h"
#include "kit/view/image_cache.h"
#include "kit/view/path_elision.h"
#include "kit/view/qt_text_measurer.h"

namespace kit {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Returns nullopt for an empty name or one the skin cannot resolve, which callers take as "paint
// nothing".
std::optional<QColor> ResolveQColour(const Skin& skin, const std::string& text) {
    if (text.empty()) return std::nullopt;
    auto colour = skin.ResolveColour(text);
    if (!colour) return std::nullopt;
    return QColor(colour->Red(), colour->Green(), colour->Blue(), colour->Alpha());
}

// With no corner insets, the whole source is stretched in one draw. Otherwise corners keep their
// size, edges stretch one way and the centre both ways. Example: corners of 10 with a 30×30 source
// and a 100×40 target give source columns 0,10,20,30 and target columns 0,10,90,100. The middle
// column therefore grows from 10 to 80 pixels.
void PaintNineGrid(QPainter& painter, const QImage& image, const QRect& source, const QRect& target,
                   const Insets& corner) {
    if (corner == Insets{}) {
        painter.drawImage(target, image, source);
        return;
    }
    // Borders never exceed half of either rectangle.
    int l = std::min({corner.left, source.width() / 2, target.width() / 2});
    int r = std::min({corner.right, source.width() / 2, target.width() / 2});
    int t = std::min({corner.top, source.height() / 2, target.height() / 2});
    int b = std::min({corner.bottom, source.height() / 2, target.height() / 2});
    int sx[4] = {source.left(), source.left() + l, source.left() + source.width() - r, source.left() + source.width()};
    int sy[4] = {source.top(), source.top() + t, source.top() + source.height() - b, source.top() + source.height()};
    int tx[4] = {target.left(), target.left() + l, target.left() + target.width() - r, target.left() + target.width()};
    int ty[4] = {target.top(), target.top() + t, target.top() + target.height() - b, target.top() + target.height()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            QRect s(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            QRect d(tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
            // A 20-wide source with 10-pixel sides leaves an empty middle column, which is
            // skipped.
            if (s.isEmpty() || d.isEmpty()) continue;
            painter.drawImage(d, image, s);
        }
    }
}

// Returns false when nothing is drawn: an empty string, an image that does not load, or an empty
// source or target.
bool PaintImageString(QPainter& painter, const Skin& skin, const Control& control, const std::string& imageString,
                      bool isBackground, double opacity) {
    ImageString image = ParseImageString(imageString);
    if (image.IsEmpty()) return false;
    const QImage& pixels = ImageCache::Instance().Get(skin, control.ResolveImageFile(image.file, isBackground));
    if (pixels.isNull()) return false;
    // A source rectangle from the string is clipped to the image; without one, the whole image is
    // used.
    QRect source = image.source ? ToQRect(*image.source).intersected(pixels.rect()) : pixels.rect();
    const Rect& area = control.GetRect();
    QRect target = ToQRect(area);
    if (image.dest) {
        const Rect& d = *image.dest;
        // A destination in the string is an offset from the control's top-left corner, not a
        // window position.
        target = QRect(area.left + d.left, area.top + d.top, d.Width(), d.Height());
    }
    if (source.isEmpty() || target.isEmpty()) return false;
    painter.save();
    // Multiplies into the current opacity, so the fades of enclosing controls still apply.
    // Example: opacity 1 with fade 128 gives about 0.5; a fade outside 0..255 is clamped.
    painter.setOpacity(painter.opacity() * opacity * std::clamp(image.fade, 0, 255) / 255.0);
    PaintNineGrid(painter, pixels, source, target, image.corner);
    painter.restore();
    return true;
}

// Holds references only, so the painter, window and fade map must outlive this object.
ControlPainter::ControlPainter(QPainter& painter, const SkinWindow& window,
                               const std::map<const Control*, int>& fadeAlphas, const ScrollBox* hotBar)
    : painter_(painter), window_(window), skin_(window.GetSkin()), fadeAlphas_(fadeAlphas), hotBar_(hotBar) {}

void ControlPainter::PaintTree(const Control& control) {
    auto fading = fadeAlphas_.find(&control);
    // A hidden control still paints while it has a fade alpha, so it can fade out.
    if (!control.IsVisible() && fading == fadeAlphas_.end()) return;
    const Rect& rect = control.GetRect();
    // A box goes on even with an empty rectangle; any other control with no area is skipped.
    if (rect.IsEmpty() && control.Kind() != ControlKind::Box) return;
    painter_.save();
    // Opacities multiply down the tree: a box faded to 128 holding a child faded to 128 paints the
    // child at about a quarter.
    if (fading != fadeAlphas_.end()) painter_.setOpacity(painter_.opacity() * fading->second / 255.0);
    PaintControl(control);
    if (const auto* box = dynamic_cast<const Box*>(&control)) {
        // Children draw inside their box (and inside a scrolling box's visible part).
        QRect clip = ToQRect(rect);
        if (const auto* scroll = dynamic_cast<const ScrollBox*>(box)) clip = ToQRect(scroll->Viewport());
        painter_.save();
        // IntersectClip keeps the outer boxes' clips, so nested boxes can only narrow it.
        painter_.setClipRect(clip, Qt::IntersectClip);
        for (std::size_t i = 0; i < box->Count(); ++i) PaintTree(*box->ItemAt(i));
        painter_.restore();
        // Drawn after the children's clip is undone, so the viewport does not cut the bar.
        if (const auto* scroll = dynamic_cast<const ScrollBox*>(box)) PaintScrollBar(*scroll);
    }
    painter_.restore();
}

void ControlPainter::PaintControl(const Control& control) {
    // The fill goes under everything else PaintControl draws.
    if (auto colour = ResolveQColour(skin_, control.ColourToPaint()))
        painter_.fillRect(ToQRect(control.GetRect()), *colour);
    PaintImages(control);
    if (const auto* progress = dynamic_cast<const Progress*>(&control)) PaintProgress(*progress);
    if (const auto* label = dynamic_cast<const Label*>(&control)) PaintText(*label);
    if (control.Kind() == ControlKind::Button && control.IsFocused() && window_.FocusByKeyboard())
        PaintFocusMark(control);
}

void ControlPainter::PaintFocusMark(const Control& control) {
    // A dotted frame inside the button, dark over light and light over dark: visible on any skin image.
    QRect frame = ToQRect(control.GetRect()).adjusted(2, 2, -3, -3);
    if (frame.width() < 4 || frame.height() < 4) return;
    painter_.save();
    painter_.setBrush(Qt::NoBrush);
    // The solid white line shows through the gaps of the dotted black one drawn over it.
    painter_.setPen(QPen(QColor(255, 255, 255, 230), 1, Qt::SolidLine));
    painter_.drawRect(frame);
    painter_.setPen(QPen(QColor(0, 0, 0, 230), 1, Qt::DotLine));
    painter_.drawRect(frame);
    painter_.restore();
}

void ControlPainter::PaintImages(const Control& control) {
    const StateValues& states = control.StateImages();
    const ControlState state = control.State();
    // Fading applies only to controls that have a hot image; HotAlpha/255 is the hot layer's
    // opacity, so 64 gives about 0.25.
    const bool fades = control.FadeHot() && !states.hot.empty();
    const double hotOpacity = control.HotAlpha() / 255.0;
    std::vector<std::string> images = control.ImagesToPaint();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string& image = images[i];
        // Only the first image, and only when it equals the control's background image, is
        // resolved as a background.
        bool isBackground = i == 0 && !control.BkImage().empty() && image == control.BkImage();
        if (fades && state == ControlState::Hot && !isBackground && image == states.hot) {
            // The hot look fades in over the normal one.
            PaintImageString(painter_, skin_, control, states.normal, false);
            PaintImageString(painter_, skin_, control, image, false, hotOpacity);
            continue;
        }
        PaintImageString(painter_, skin_, control, image, isBackground);
        // In the normal state, a nonzero HotAlpha still lays the hot image over the normal one at
        // that opacity.
        if (fades && state == ControlState::Normal && !isBackground && image == states.normal &&
            control.HotAlpha() > 0) {
            PaintImageString(painter_, skin_, control, states.hot, false, hotOpacity);
        }
    }
}

void ControlPainter::PaintProgress(const Progress& progress) {
    Rect bar = progress.ProgressRect();
    // An empty bar draws nothing, not even its colour.
    if (bar.IsEmpty()) return;
    if (auto colour = ResolveQColour(skin_, progress.ProgressColour())) painter_.fillRect(ToQRect(bar), *colour);
    if (!progress.ProgressImage().empty()) {
        painter_.save();
        // The image spans the whole control, and the clip shows just the filled part of it.
        painter_.setClipRect(ToQRect(bar), Qt::IntersectClip);
        PaintImageString(painter_, skin_, progress, progress.ProgressImage(), false);
        painter_.restore();
    }
}

namespace {

bool RightToLeftLetter(QChar c) {
    QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

// Digits and terminators such as "%" belong to left-to-right stretches along with left-to-right
// letters.
bool LeftToRightPart(QChar c) {
    QChar::Direction d = c.direction();
    return d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN || d == QChar::DirET;
}

// Marks that belong to the left-to-right stretch they touch: a path's leading "/" and opening brackets.
bool LeadsLeftToRightRun(QChar c) { return c == u'/' || c == u'(' || c == u'[' || c == u'{'; }

}  // namespace

QString IsolateLeftToRightRuns(const QString& text) {
    // Each stretch from a left-to-right letter or digit to the last such one before the next right-to-left
    // letter reads as one unit ("1.5 MB/S" stays in that order inside an Arabic row), together with the
    // marks that open it right before it and the closing brackets of the brackets it opened
    // ("/tmp/x", "50% ( 1.00M/ 2.00M)").
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!LeftToRightPart(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype begin = i;
        while (begin > 0 && LeadsLeftToRightRun(text[begin - 1])) --begin;
        // Leading marks already copied are taken back out and put inside the stretch, so for
        // "/tmp/x" the "/" moves inside.
        out.chop(i - begin);
        qsizetype end = i;
        // Neutrals between left-to-right parts stay inside the stretch, but trailing ones stay
        // outside: "ab c " before an Arabic letter isolates "ab c" only.
        for (qsizetype j = i; j < text.size() && !RightToLeftLetter(text[j]); ++j) {
            if (LeftToRightPart(text[j])) end = j;
        }
        int open = 0;
        // Counts round brackets opened minus closed inside the stretch; each one still open lets
        // one directly following ")" join it.
        for (qsizetype j = begin; j <= end; ++j) open += text[j] == u'(' ? 1 : text[j] == u')' ? -1 : 0;
        while (open > 0 && end + 1 < text.size() && text[end + 1] == u')') {
            ++end;
            --open;
        }
        // U+2066 and U+2069 open and close a left-to-right isolate.
        out += QChar(0x2066);
        out += text.mid(begin, end - begin + 1);
        out += QChar(0x2069);
        i = end + 1;
    }
    return out;
}

void ControlPainter::PaintText(const Label& label) {
    std::string text = label.GetText();
    const auto* edit = dynamic_cast<const RichEdit*>(&label);
    // The prompt stands in only for an empty, unfocused edit, and is drawn at half the colour's
    // alpha.
    bool prompt = edit != nullptr && text.empty() && !label.IsFocused() && !edit->PromptText().empty();
    if (prompt) text = edit->PromptText();
    const bool caret = edit != nullptr && label.IsFocused() && !edit->ReadOnly();
    // A focused editable edit still draws its caret when its text is empty.
    if (text.empty() && !caret) return;
    std::string colourName = label.TextColourToPaint();
    std::optional<QColor> colour =
        colourName.empty() ? std::optional<QColor>(QColor(Qt::black)) : ResolveQColour(skin_, colourName);
    if (!colour) return;
    if (prompt) colour->setAlpha(colour->alpha() / 2);

    const FontInfo* font = skin_.Globals().Font(label.FontId());
    FontCatalog& catalog = FontCatalog::Instance();
    QFont qfont = catalog.FontFor(font);
    QString qtext = QString::fromStdString(text);
    QRect area = ToQRect(label.TextRect());

    // AlignAbsolute keeps left and right as the physical sides even under a right-to-left
    // direction.
    Qt::Alignment align = Qt::AlignAbsolute;
    const TextAlign& a = label.Align();
    align |= a.horizontal == HAlign::Center  ? Qt::AlignHCenter
             : a.horizontal == HAlign::Right ? Qt::AlignRight
                                             : Qt::AlignLeft;
    align |= a.vertical == VAlign::Center   ? Qt::AlignVCenter
             : a.vertical == VAlign::Bottom ? Qt::AlignBottom
                                            : Qt::AlignTop;
    QTextOption option(align);
    // One direction per UI language, not per text: a value that starts with digits keeps its row's order.
    option.setTextDirection(ParagraphDirection(skin_));
    if (label.PathEllipsis() && label.SingleLine() && !caret) {
        // A path reads left to right in every language, its "..." included.
        qtext = QChar(0x2066) + ElidePath(qtext, QFontMetrics(qfont), area.width()) + QChar(0x2069);
    } else if (skin_.RightToLeft()) {
        // Only right-to-left skins isolate left-to-right stretches.
        qtext = IsolateLeftToRightRuns(qtext);
    }
    if (label.SingleLine()) {
        qtext.replace(QLatin1Char('\n'), QLatin1Char(' '));
        option.setWrapMode(QTextOption::NoWrap);
    } else {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    painter_.save();
    painter_.setRenderHint(QPainter::TextAntialiasing, catalog.TextAntiAlias());
    painter_.setRenderHint(QPainter::Antialiasing, catalog.TextAntiAlias());
    painter_.setFont(qfont);
    painter_.setPen(*colour);
    // Clipped to the whole control rather than the text area, so text may reach into the padding
    // but never past the control.
    painter_.setClipRect(ToQRect(label.GetRect()), Qt::IntersectClip);
    if (caret) {
        // The selection under the text, the caret where the next key goes.
        QFontMetrics metrics(qfont);
        QRect bounds = metrics.boundingRect(area, static_cast<int>(align) | Qt::TextSingleLine, qtext);
        // Edit offsets are byte offsets into the text, placed at the width of the text before
        // them. For "abc", offset 2 sits at the start plus the advance of "ab". An empty text
        // starts at the alignment point.
        int start = text.empty() ? (a.horizontal == HAlign::Center  ? area.center().x()
                                    : a.horizontal == HAlign::Right ? area.right()
                                                                    : area.left())
                                 : bounds.left();
        auto xAt = [&](std::size_t offset) {
            return start + metrics.horizontalAdvance(QString::fromStdString(text.substr(0, offset)));
        };
        int height = metrics.height();
        // The caret and selection are one line high and placed by the vertical alignment, like the
        // text.
        int y = a.vertical == VAlign::Center   ? area.center().y() - height / 2
                : a.vertical == VAlign::Bottom ? area.bottom() - height
                                               : area.top();
        if (edit->SelectionStart() != edit->SelectionEnd()) {
            int left = xAt(edit->SelectionStart());
            painter_.fillRect(QRect(left, y, xAt(edit->SelectionEnd()) - left, height), QColor(0x33, 0x99, 0xff, 0xb0));
        }
        painter_.fillRect(QRect(xAt(edit->Caret()), y, 1, height), *colour);
    }
    painter_.drawText(QRectF(area), qtext, option);
    painter_.restore();
}

void ControlPainter::PaintScrollBar(const ScrollBox& box) {
    Rect bar = box.ScrollBarRect();
    // No bar is drawn when it has no area or there is nothing to scroll.
    if (bar.IsEmpty() || box.ScrollRange() <= 0) return;
    const ScrollBarStyle style = box.BarStyle();
    const bool hot = &box == hotBar_;
    // Hot images apply only to the bar under the pointer, and only when the skin gives them.
    const std::string& track = hot && !style.bkHotImage.empty() ? style.bkHotImage : style.bkNormalImage;
    const std::string& thumb = hot && !style.thumbHotImage.empty() ? style.thumbHotImage : style.thumbNormalImage;
    Rect thumbRect = box.ThumbRect();
    // The skin's images where it gives them, else a plain track and a rounded thumb.
    if (track.empty() || !PaintImageAt(track, box, bar)) painter_.fillRect(ToQRect(bar), QColor(0, 0, 0, 24));
    if (!thumb.empty() && PaintImageAt(thumb, box, thumbRect)) return;
    // The fallback thumb is inset 3 pixels across the bar's thickness and drawn darker while hot.
    QRect plain = box.Vertical() ? ToQRect(thumbRect).adjusted(3, 0, -3, 0) : ToQRect(thumbRect).adjusted(0, 3, 0, -3);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(QColor(0, 0, 0, hot ? 140 : 96));
    painter_.drawRoundedRect(plain, 3, 3);
    painter_.restore();
}

// Draws at the given rectangle and ignores the string's destination. Returns false when the image
// does not load or the target is empty, so the caller can draw its fallback.
bool ControlPainter::PaintImageAt(const std::string& imageString, const Control& owner, const Rect& target) {
    ImageString image = ParseImageString(imageString);
    const QImage& pixels = ImageCache::Instance().Get(skin_, owner.ResolveImageFile(image.file, false));
    if (pixels.isNull() || target.IsEmpty()) return false;
    QRect source = image.source ? ToQRect(*image.source).intersected(pixels.rect()) : pixels.rect();
    painter_.save();
    painter_.setOpacity(painter_.opacity() * std::clamp(image.fade, 0, 255) / 255.0);
    PaintNineGrid(painter_, pixels, source, ToQRect(target), image.corner);
    painter_.restore();
    return true;
}

}  // namespace kit
