/*
 * Small text helpers: splitting at any of a set of delimiter characters, ASCII lower-casing, and
 * fixed printf formats for byte sizes and durations.
 */
#include "util/strings.h"

#include <cstdio>

int SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& parts) {
    parts.clear();
    if (text.empty() || delimiter.empty()) return 0;
    size_t start = 0;
    for (size_t found = text.find_first_of(delimiter); found != std::string::npos;
         found = text.find_first_of(delimiter, start)) {
        parts.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
        // Stopping here keeps a trailing delimiter from adding an empty part: "a,,b," gives "a",
        // "" and "b".
        if (start >= text.size()) break;
    }
    if (start < text.size()) parts.push_back(text.substr(start));
    return static_cast<int>(parts.size());
}

std::string FormatSize(uint64_t bytes) {
    constexpr uint64_t kKiB = 1ull << 10, kMiB = 1ull << 20, kGiB = 1ull << 30;
    // Counts below 1 KiB still print in KB, and the width of 5 pads short values: 512 gives "
    // 0.50KB", 1536 gives " 1.50KB".
    float count = static_cast<float>(bytes);
    char text[64];
    if (bytes >= kGiB) {
        std::snprintf(text, sizeof text, "%5.2fG", static_cast<double>(count / static_cast<float>(kGiB)));
    } else if (bytes >= kMiB) {
        std::snprintf(text, sizeof text, "%5.2fM", static_cast<double>(count / static_cast<float>(kMiB)));
    } else {
        std::snprintf(text, sizeof text, "%5.2fKB", static_cast<double>(count / static_cast<float>(kKiB)));
    }
    return text;
}

std::string FormatDuration(int32_t seconds) {
    int hours = 0, minutes = 0;
    // 3725 seconds: 1 hour leaves 125, 2 minutes leave 5, so the result is "01:02:05".
    if (seconds >= 3600) {
        hours = seconds / 3600;
        seconds %= 3600;
    }
    if (seconds >= 60) {
        minutes = seconds / 60;
        seconds %= 60;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, static_cast<int>(seconds));
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        // Only 'A' to 'Z' change; bytes at or above 0x80 are left as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}
