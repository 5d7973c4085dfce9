#pragma once

#include <string_view>

#include "kit/model/geometry.h"
#include "kit/model/skin_globals.h"

namespace kit {

// Measures text for the layout of "auto" sizes. The view supplies one backed by its real fonts.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of a text in a font; with `singleLine` false the text wraps at `maxWidth` (no limit
    // when it is below 0). A null font means the kit's fallback font.
    virtual Size Measure(std::string_view text, const FontInfo* font, int maxWidth, bool singleLine) const = 0;
};

// Every code point `advance` pixels wide, every line `lineHeight` high; wraps between code points.
class FixedAdvanceMeasurer : public TextMeasurer {
public:
    FixedAdvanceMeasurer(int advance, int lineHeight) : advance_(advance), lineHeight_(lineHeight) {}
    Size Measure(std::string_view text, const FontInfo* font, int maxWidth, bool singleLine) const override;

private:
    int advance_;
    int lineHeight_;
};

}  // namespace kit
