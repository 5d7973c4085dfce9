#pragma once

// What the platform tests and their peer process agree on.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_directory.h"

namespace peer {

inline constexpr uint64_t kMsgEcho = platform::kWmUser + 10;      // answered with ExpectedResult
inline constexpr uint64_t kMsgHang = platform::kWmUser + 11;      // never answered
inline constexpr uint64_t kMsgPostSelf = platform::kWmUser + 12;  // the peer posts kMsgFromSelf to itself
inline constexpr uint64_t kMsgFromSelf = platform::kWmUser + 13;
inline constexpr uint64_t kMsgHide = platform::kWmUser + 14;

// The bytes an atomic write of the peer puts in its target: a pattern, so that a cut or a shifted piece shows.
inline std::string WritePattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

inline uint64_t ExpectedResult(uint64_t message, uint64_t wParam, uint64_t lParam) {
    return wParam * 31 + (lParam ^ 0xA5A5A5A5A5A5A5A5ULL) + message;
}

// One received message: "message wParam lParam senderPid send".
inline std::string FormatLogLine(const platform::WindowMessage& message) {
    return std::to_string(message.message) + " " + std::to_string(message.wParam) + " " +
           std::to_string(message.lParam) + " " + std::to_string(message.senderPid) + " " +
           (message.expectsResult ? "send" : "post");
}

// Length-prefixed fields, so empty arguments and any bytes survive: "<length>:<bytes>\n".
inline std::string EncodeField(const std::string& field) { return std::to_string(field.size()) + ":" + field + "\n"; }

inline std::vector<std::string> DecodeFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t position = 0;
    while (position < text.size()) {
        size_t colon = text.find(':', position);
        if (colon == std::string::npos) break;
        size_t length = std::stoul(text.substr(position, colon - position));
        fields.push_back(text.substr(colon + 1, length));
        position = colon + 1 + length + 1;
    }
    return fields;
}

}  // namespace peer
