#pragma once

// Internal (Qt): text measurement for the model's layout, in the fonts the painter draws with.

#include <QString>
#include <QTextOption>

#include "kit/model/text_measurer.h"

namespace kit {

class Skin;

class QtTextMeasurer final : public TextMeasurer {
public:
    static const QtTextMeasurer& Instance();
    Size Measure(std::string_view text, const FontInfo* font, int maxWidth, bool singleLine) const override;
};

// The paragraph direction of every text in the skin's UI language (right to left for Arabic), whatever
// character a text begins with.
Qt::LayoutDirection ParagraphDirection(const Skin& skin);

}  // namespace kit
