/*
 * Checks three text helpers. SplitString replaces its output with the parts and returns their
 * count. FormatSize gives a byte count in KB, M or G with two decimals. FormatDuration gives
 * seconds as hours:minutes:seconds.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/strings.h"

namespace {

TEST(UtilStrings, SplitString) {
    struct Case {
        std::string text, delimiter;
        std::vector<std::string> parts;
    };
    // Empty parts at the start and between delimiters are kept, but a trailing delimiter adds
    // none, so "D:/" gives only "D:". Empty text or an empty delimiter gives no parts, and "stale"
    // must be cleared.
    const Case cases[] = {
        {"1_2_3", "_", {"1", "2", "3"}},
        {"a__b", "_", {"a", "", "b"}},
        {"_a", "_", {"", "a"}},
        {"a_", "_", {"a"}},
        {"abc", "_", {"abc"}},
        {"D:/", "/", {"D:"}},
        {"/x", "/", {"", "x"}},
        {"", "_", {}},
        {"abc", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts = {"stale"};
        EXPECT_EQ(SplitString(c.text, c.delimiter, parts), static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text;
    }
}

TEST(UtilStrings, FormatSize) {
    // Below 1 MiB the unit is KB. The number is padded to five characters, so 0 gives " 0.00KB",
    // and 1023 / 1024 = 0.999 rounds to 1.00. Wider numbers such as 300.00 are not cut.
    const std::pair<uint64_t, std::string> cases[] = {
        {0, " 0.00KB"},
        {1023, " 1.00KB"},
        {1536, " 1.50KB"},
        {1ull << 20, " 1.00M"},
        {(1ull << 20) * 300, "300.00M"},
        {1ull << 30, " 1.00G"},
        {(1ull << 30) * 3 / 2, " 1.50G"},
        {(1ull << 30) * 20, "20.00G"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(UtilStrings, FormatDuration) {
    // Hours do not wrap at 24: 360000 seconds give 100 hours.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "00:00:00"},    {59, "00:00:59"},   {60, "00:01:00"},
        {3600, "01:00:00"}, {3661, "01:01:01"}, {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

}  // namespace
