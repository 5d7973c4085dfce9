/*
 * Shortens plain dialog texts by counting code points, not bytes. Each blank- or newline-separated
 * run longer than kLongestRun is cut to its start and its end around an ellipsis. The whole result
 * is then cut the same way to kLongestText. Id texts go to the label for lookup and are never cut.
 */
#include "ui/dialog_text.h"

#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"

namespace {

// In code points: about two lines and four lines of the box's content.
constexpr std::size_t kLongestRun = 80;
constexpr std::size_t kLongestText = 140;
constexpr std::string_view kEllipsis = "\u2026";

// UTF-8 continuation bytes have the form 10xxxxxx, so counting only the other bytes counts code
// points.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Walks back from the end until count lead bytes have been seen, so the cut never splits a
// character. A text with fewer code points than count is returned whole.
std::string_view LastCodePoints(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < count;) {
        --start;
        if (!IsContinuationByte(text[start])) ++seen;
    }
    return text.substr(start);
}

// The start and the end of the text around the ellipsis, `longest` code points in all.
std::string KeepBothEnds(std::string_view text, std::size_t longest) {
    if (kit::Utf8Length(text) <= longest) return std::string(text);
    // A third of the kept code points, not counting the ellipsis, goes to the start and the rest
    // to the end. With longest 80 the head is 26 and the tail is 53.
    const std::size_t head = (longest - 1) / 3;
    return kit::FirstCodePoints(text, head) + std::string(kEllipsis) +
           std::string(LastCodePoints(text, longest - 1 - head));
}

}  // namespace

DialogText DialogText::KeyOrText(const std::string& key, const std::string& plain) {
    return key.empty() ? DialogText{plain, false} : DialogText{key, true};
}

void DialogText::ShowIn(kit::Label& label) const {
    if (isId) label.SetTextId(text);
    else label.SetText(ShownDetail(text));
}

std::string ShownDetail(std::string_view text) {
    std::string shown;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string_view::npos) end = text.size();
        shown += KeepBothEnds(text.substr(start, end - start), kLongestRun);
        // Each separator is copied back as it stood. Two separators in a row give an empty run,
        // which adds nothing.
        if (end < text.size()) shown += text[end];
        start = end + 1;
    }
    return KeepBothEnds(shown, kLongestText);
}
