#include "kit/view/qt_text_measurer.h"

#include <QFontMetrics>
#include <QRect>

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
    if (text.empty()) return {0, 0};
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QFontMetrics metrics(FontCatalog::Instance().FontFor(font));
    if (singleLine) {
        qtext.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(qtext))), metrics.height()};
    }
    int width = maxWidth > 0 ? maxWidth : std::numeric_limits<int>::max() / 4;
    QRect bounds = metrics.boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 4),
                                        Qt::TextWordWrap | Qt::TextWrapAnywhere, qtext);
    return {bounds.width(), bounds.height()};
}

}  // namespace kit
