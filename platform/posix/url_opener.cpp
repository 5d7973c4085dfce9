#include "platform/url_opener.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace platform {
namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the system's own parser takes the text as an address of that family.
bool SystemParsesAddress(int family, std::string_view text) {
    unsigned char address[16];
    return inet_pton(family, std::string(text).c_str(), address) == 1;
}

// Dot-separated labels of letters, digits and hyphens, none empty, none beginning or ending with a
// hyphen, at most 63 characters each and 253 in all, the last not all digits; one final dot may follow.
bool IsHostName(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    std::string_view label;
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!IsAlnum(c) && c != '-') return false;
        }
        start = end + 1;
    }
    // A name whose last label is a number is an IPv4 address or nothing: no top-level domain is one.
    for (char c : label) {
        if (!IsDigit(c)) return true;
    }
    return false;
}

// A dotted quad as the system reads it: four decimal parts of at most 255, nothing more.
bool IsIpv4Literal(std::string_view host) { return SystemParsesAddress(AF_INET, host); }

// "[" IPv6 address "]", the address as the system reads it.
bool IsIpv6Literal(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    return SystemParsesAddress(AF_INET6, host.substr(1, host.size() - 2));
}

bool IsPort(std::string_view port) {
    if (port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

// User information as an address may carry it: unreserved characters, percent escapes, the
// sub-delimiters and ":", nothing else (no space).
bool IsUserInfo(std::string_view info) {
    for (char c : info) {
        if (!IsAlnum(c) && std::string_view("-._~%!$&'()*+,;=:").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// [user information "@"] host [":" port], the host a host name, an IPv4 address or an IPv6 address in
// brackets.
bool IsAuthority(std::string_view authority) {
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (!IsUserInfo(authority.substr(0, at))) return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        if (!IsPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    return IsHostName(host) || IsIpv4Literal(host) || IsIpv6Literal(host);
}

bool OpenableUrl(const std::string& url) {
    size_t schemeEnd;
    if (StartsWithNoCase(url, "http://")) {
        schemeEnd = 7;
    } else if (StartsWithNoCase(url, "https://")) {
        schemeEnd = 8;
    } else {
        return false;
    }
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    std::string_view rest = std::string_view(url).substr(schemeEnd);
    return IsAuthority(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

bool OpenUrl(const std::string& url) {
    if (!OpenableUrl(url)) return false;
    const char* setting = std::getenv("LAUNCHER_URL_OPENER");
    std::string opener = (setting != nullptr && *setting != '\0') ? setting : "xdg-open";
    SpawnOptions options;
    options.searchPath = opener.find('/') == std::string::npos;
    options.makeExecutable = false;
    return StartDetachedProcess(opener, {url}, options);
}

}  // namespace platform
