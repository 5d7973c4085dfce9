/*
 * Provides the parsing and text helpers the skin model uses: lenient integer and list parsing for
 * attribute values, path normalisation, placeholder filling, escape handling, and UTF-8 counting
 * and cutting by code points. The functions hold no state. The UTF-8 helpers tell lead bytes from
 * continuation bytes by their top two bits, and BoundedText cuts a text to kMaxTextCodePoints with
 * FirstCodePoints.
 */
#include "kit/model/text_utils.h"

#include <charconv>

namespace kit {

// Leading spaces and one '+' are skipped; a number followed by other text keeps its digits ("12px"
// gives 12), while text with no digits or a value out of int range gives fallback.
int ParseInt(std::string_view text, int fallback) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr == text.data()) return fallback;
    return value;
}

std::vector<int> ParseIntList(std::string_view text, std::size_t count) {
    std::vector<int> values;
    std::size_t start = 0;
    // An empty text yields no pieces; a piece that does not parse counts as 0, so "1,,3" gives 1,
    // 0, 3.
    while (start <= text.size() && !text.empty()) {
        std::size_t comma = text.find(',', start);
        std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? text.size() - start : comma - start);
        values.push_back(ParseInt(piece, 0));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Short lists are padded with zeros up to count and longer ones keep every value, so the
    // callers' v[0] to v[3] are always there.
    if (values.size() < count) values.resize(count, 0);
    return values;
}

Insets ParseInsets(std::string_view text) {
    auto v = ParseIntList(text, 4);
    return {v[0], v[1], v[2], v[3]};
}

Rect ParseRect(std::string_view text) {
    auto v = ParseIntList(text, 4);
    return {v[0], v[1], v[2], v[3]};
}

Size ParseSize(std::string_view text) {
    auto v = ParseIntList(text, 2);
    return {v[0], v[1]};
}

bool ParseBool(std::string_view text) { return text == "true"; }

// Both slash kinds separate segments; "." and empty segments vanish, and ".." drops the previous
// segment or nothing at the top, so "a\./b/../c" gives "a/c" and "../x" gives "x".
std::string NormaliseEntryPath(std::string_view path) {
    std::vector<std::string> segments;
    std::string current;
    auto flush = [&] {
        if (current == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!current.empty() && current != ".") {
            segments.push_back(current);
        }
        current.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    std::string result;
    for (const auto& s : segments) {
        if (!result.empty()) result += '/';
        result += s;
    }
    return result;
}

std::string FillPlaceholders(std::string_view pattern, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        std::string_view rest = pattern.substr(i + 1);
        std::size_t skip = 0;
        // "%%" writes one '%' and uses no value, while "%s", "%d" and "%ls" each take the next
        // value, so "%d of %s" with 3 and 5 gives "3 of 5".
        if (rest.starts_with("%")) {
            out += '%';
            skip = 1;
        } else if (rest.starts_with("ls")) {
            skip = 2;
        } else if (rest.starts_with("s") || rest.starts_with("d")) {
            skip = 1;
        } else {
            // Any other '%', a trailing one included, is copied as is, and the character after it
            // is copied by the next pass.
            out += '%';
            continue;
        }
        if (!rest.starts_with("%")) {
            // A placeholder past the last value writes nothing but still uses up a value.
            if (next < values.size()) out += values[next];
            ++next;
        }
        i += skip;
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without advancing, so the text is returned
    // unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t pos = text.find(from); pos != std::string_view::npos; pos = text.find(from, start)) {
        out.append(text.substr(start, pos - start)).append(to);
        start = pos + from.size();
    }
    return out.append(text.substr(start));
}

std::string UnescapeLanguageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Only the two-character sequences \r and \n become control characters; any other
        // backslash stays.
        if (text[i] == '\\' && (next == 'r' || next == 'n')) {
            out.push_back(next == 'r' ? '\r' : '\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Each byte that is not a continuation byte starts a code point: "é" is 2 bytes and 1 code
        // point.
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string FirstCodePoints(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    std::size_t cut = 0;
    for (; cut < text.size(); ++cut) {
        // The cut falls on the lead byte of code point count+1: "aéb" with count 2 cuts at byte 3
        // and keeps "aé", and count 0 keeps nothing.
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return std::string(text.substr(0, cut));
}

namespace {

// The length of the bidirectional control the text starts with, 0 when it starts with none.
std::size_t BidiControlLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 2 && byte(0) == 0xD8 && byte(1) == 0x9C) return 2;
    if (text.size() < 3 || byte(0) != 0xE2) return 0;
    const unsigned char second = byte(1);
    const unsigned char third = byte(2);
    const bool marks = second == 0x80 && (third == 0x8E || third == 0x8F);
    const bool embeddings = second == 0x80 && third >= 0xAA && third <= 0xAE;
    const bool isolates = second == 0x81 && third >= 0xA6 && third <= 0xA9;
    return marks || embeddings || isolates ? 3 : 0;
}

}  // namespace

std::string WithoutBidiControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A matched control is dropped whole, 2 or 3 bytes at once; every other byte is copied.
        if (const std::size_t control = BidiControlLength(text.substr(i))) {
            i += control;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string BoundedText(std::string text) {
    // Fewer bytes than the bound are fewer code points too.
    if (text.size() <= kMaxTextCodePoints) return text;
    return FirstCodePoints(text, kMaxTextCodePoints);
}

}  // namespace kit
