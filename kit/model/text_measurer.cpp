/*
 * Implements the fixed-width measurer: every code point takes the same advance and every line the
 * same height, so an auto size can be laid out without real fonts. The font argument is ignored.
 */
#include "kit/model/text_measurer.h"

#include <algorithm>

#include "kit/model/text_utils.h"

namespace kit {

Size FixedAdvanceMeasurer::Measure(std::string_view text, const FontInfo*, int maxWidth, bool singleLine) const {
    if (text.empty()) return {0, 0};
    int width = 0;
    int lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A single-line text is measured whole, newlines included.
        std::size_t end = singleLine ? text.size() : text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        int lineWidth = static_cast<int>(Utf8Length(text.substr(start, end - start))) * advance_;
        // A line wider than a positive maxWidth wraps: with advance 8 and maxWidth 50, 6 code
        // points fit per line, so 14 code points (112 wide) take 3 lines and width 48.
        if (!singleLine && maxWidth > 0 && lineWidth > maxWidth) {
            int perLine = std::max(1, maxWidth / std::max(1, advance_));
            int chars = lineWidth / std::max(1, advance_);
            lines += (chars + perLine - 1) / perLine;
            width = std::max(width, perLine * advance_);
        } else {
            lines += 1;
            width = std::max(width, lineWidth);
        }
        // A text ending in '\n' counts one more, empty line.
        start = end + 1;
    }
    return {width, lines * lineHeight_};
}

}  // namespace kit
