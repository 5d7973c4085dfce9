#include "platform/url_opener.h"

#include <cstdlib>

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

bool OpenableUrl(const std::string& url) {
    size_t schemeEnd;
    if (StartsWithNoCase(url, "http://")) {
        schemeEnd = 7;
    } else if (StartsWithNoCase(url, "https://")) {
        schemeEnd = 8;
    } else {
        return false;
    }
    if (url.size() == schemeEnd) return false;
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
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
