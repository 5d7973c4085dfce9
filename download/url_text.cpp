/*
 * Builds and checks URL text. JoinUrl puts exactly one slash between a base and a path.
 * PercentEncode writes each byte outside the unreserved set as % and two uppercase hex digits. The
 * scheme tests compare a lowercase prefix with the URL's opening bytes in any case.
 */
#include "download/url_text.h"

#include <cctype>
#include <cstring>

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the text side is lowered, so the prefix must be passed in lowercase.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace

std::string JoinUrl(const std::string& base, const std::string& path) {
    if (base.empty()) return path;
    if (base.back() == '/') return base + path;
    return base + "/" + path;
}

std::string PercentEncode(const std::string& text, const char* alsoKept) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // The NUL check is needed because strchr finds alsoKept's terminator, which would leave a
        // zero byte unescaped.
        if (IsUnreserved(c) || (c != '\0' && std::strchr(alsoKept, c) != nullptr)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low: a space, 0x20, becomes %20.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string EncodeUrlPath(const std::string& path) { return PercentEncode(path, "/"); }

bool IsHttpUrl(const std::string& url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

bool IsHttpsUrl(const std::string& url) { return StartsWithNoCase(url, "https://"); }

const char* RedirectProtocols(const std::string& url) { return IsHttpsUrl(url) ? "https" : "http,https"; }
