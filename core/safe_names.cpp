/*
 * Checks names and hash text taken from lists and maps before they are used.
 */
#include "core/safe_names.h"

#include <cstddef>

#include "core/version_text.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool IsSafeSegment(const std::string& name, size_t begin, size_t end) {
    size_t length = end - begin;
    if (length == 0) return false;
    if (length == 1 && name[begin] == '.') return false;
    if (length == 2 && name[begin] == '.' && name[begin + 1] == '.') return false;
    return true;
}

}  // namespace

bool IsSafeRelativeName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        // Refusing ':' and '\\' keeps drive letters and backslash separators out; only '/' splits
        // segments.
        if (c == ':' || c == '\\' || IsControl(static_cast<unsigned char>(c))) return false;
    }
    size_t begin = 0;
    // Walks the '/' segments. For example, "a//b" and "/a" fail on an empty segment, and "a/../b"
    // fails on "..".
    while (true) {
        size_t slash = name.find('/', begin);
        size_t end = slash == std::string::npos ? name.size() : slash;
        if (!IsSafeSegment(name, begin, end)) return false;
        if (slash == std::string::npos) return true;
        begin = slash + 1;
    }
}

// Only lowercase hex passes, so a 32-character uppercase hash fails.
bool IsMd5Text(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        bool lowerHex = c >= 'a' && c <= 'f';
        if (!digit && !lowerHex) return false;
    }
    return true;
}

bool IsVersionFolderName(const std::string& text) { return IsVersionText(text); }
