#pragma once

// Internal (Qt): text measurement for the model's layout, in the fonts the painter draws with.

#include <QString>
#include <QTextOption>

#include "kit/model/text_measurer.h"

namespace kit {

class QtTextMeasurer final : public TextMeasurer {
public:
    static const QtTextMeasurer& Instance();
    Size Measure(std::string_view text, const FontInfo* font, int maxWidth, bool singleLine) const override;
};

// The paragraph direction a text asks for by its first strong character (Arabic runs right to left).
Qt::LayoutDirection TextDirection(const QString& text);

}  // namespace kit
