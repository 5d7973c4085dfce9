#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Clears parts, then splits text at every character that is one of delimiter's characters. A text that ends in
// the delimiter adds no empty last part. Returns the number of parts (0 for an empty text or delimiter).
int SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& parts);

// The text with its ASCII letters in lower case, as the C library's default locale maps them; other bytes stay.
std::string LowerAscii(std::string text);

// "%5.2fG", "%5.2fM" or "%5.2fKB" of the byte count scaled in single precision by 2^-30, 2^-20 or 2^-10.
std::string FormatSize(uint64_t bytes);

// "%02d:%02d:%02d" hours, minutes, seconds; hours are not limited to two digits.
std::string FormatDuration(int32_t seconds);
