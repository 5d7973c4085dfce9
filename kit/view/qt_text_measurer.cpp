/*
 * Measures text for the model's layout in the font the catalog gives, through one shared measurer.
 * A single line is one advance width at the font's height. Any other text is wrapped with
 * QTextLayout as the painter wraps it. ParagraphDirection maps the skin's reading direction to
 * Qt's.
 */
#include "kit/view/qt_text_measurer.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/model/skin.h"
#include "kit/view/font_catalog.h"

namespace kit {

const QtTextMeasurer& QtTextMeasurer::Instance() {
    static QtTextMeasurer measurer;
    return measurer;
}

Qt::LayoutDirection ParagraphDirection(const Skin& skin) {
    return skin.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

Size QtTextMeasurer::Measure(std::string_view text, const FontInfo* font, int maxWidth, bool singleLine) const {
    // Empty text takes no room, not even one empty line's height.
    if (text.empty()) return {0, 0};
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QFontMetrics metrics(FontCatalog::Instance().FontFor(font));
    if (singleLine) {
        qtext.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(qtext))), metrics.height()};
    }
    // Laid out as the painter lays it out (a break between words where there is one, else anywhere), so a
    // label is given the lines its text is painted in.
    const qreal width = maxWidth > 0 ? maxWidth : std::numeric_limits<int>::max() / 4;
    // QTextLayout breaks at QChar::LineSeparator, so each newline starts a new line within the one
    // paragraph.
    qtext.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(qtext, FontCatalog::Instance().FontFor(font));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += metrics.leading();
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Both sizes are rounded up, so the whole pixels given are never less than the laid-out text.
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height))};
}

}  // namespace kit
