/*
 * Checks the version-text helpers: reading three underscore-separated numbers, comparing a
 * candidate version against local and remote ones with a result code, turning a version into its
 * dotted display form, and deciding which texts count as a version. Every case is a table row run
 * through a single call, with outputs preset so the tests show what gets written.
 */
#include "core/version_text.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

struct TripleCase {
    std::string text;
    bool ok;
    int first, second, third;
};

// Outputs come back as first, third, second: "1_2_3" gives 1, 3, 2. A trailing underscore, leading
// spaces, signs and junk after a group's digits ("12x") are accepted, but any value beyond 32 bits
// fails. The minimum is written as -2147483647 - 1 because 2147483648 alone does not fit in an
// int.
TEST(VersionText, ParsesThreeNumbersIntoFirstThirdSecondOrder) {
    const TripleCase cases[] = {
        {"1_2_3", true, 1, 3, 2},
        {"1_2_3_", true, 1, 3, 2},
        {"1_2", false, 0, 0, 0},
        {"1_2_3_4", false, 0, 0, 0},
        {"1__3", false, 0, 0, 0},
        {"_1_2", false, 0, 0, 0},
        {"12x_0_1", true, 12, 1, 0},
        {" -4_+5_6", true, -4, 6, 5},
        {"2147483648_0_0", false, 0, 0, 0},
        {"-2147483648_0_0", true, -2147483647 - 1, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const TripleCase& c : cases) {
        // Preset to 9 so each failing case shows that all three outputs are reset to 0.
        int first = 9, second = 9, third = 9;
        EXPECT_EQ(ParseVersionTriple(c.text, first, second, third), c.ok) << c.text;
        EXPECT_EQ(std::tie(first, second, third), std::tie(c.first, c.second, c.third)) << c.text;
    }
}

// Code 1 means the candidate is newer than local and, when a remote is given, equal to it. The
// negative codes are: -1 for a candidate with no local, -2, -3 and -4 for an unreadable candidate,
// local or remote, -5 for newer than remote, -6 for not newer than local, and -7 for older than
// remote. Three empty texts give 0.
TEST(VersionText, ComparesFirstThenThirdThenSecondNumber) {
    struct Case {
        std::string candidate, local, remote;
        int code;
    };
    const Case cases[] = {
        {"2_0_0", "1_0_0", "1_0_0", 1},
        {"2_0_0", "1_0_0", "", 1},
        {"1_0_0", "1_0_0", "", -6},
        {"2_0_0", "1_0_0", "3_0_0", -7},
        {"4_0_0", "1_0_0", "3_0_0", -5},
        {"3_0_0", "1_0_0", "3_0_0", 1},
        {"", "", "", 0},
        {"1_0_0", "", "", -1},
        {"x", "1_0_0", "", -2},
        {"1_0_0", "x", "", -3},
        {"2_0_0", "1_0_0", "y", -4},
        // The third number outranks the second: 1_9_1 is older than 1_1_2.
        {"1_9_1", "1_1_2", "", -6},
        {"1_1_2", "1_9_1", "", 1},
        {"1_9_2", "1_1_2", "", 1},
        {"2_0_0", "1_9_9", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.candidate, c.local, c.remote), c.code)
            << c.candidate << " " << c.local << " " << c.remote;
    }
}

// The first number is shown as dotted groups, followed by the third and then the second number as
// written, so "1_2_3" becomes "0.0.1.3.2" and "07" and "x" are kept. A text that is not in the
// underscore form passes through unchanged.
TEST(VersionText, DisplayFormShowsFirstNumberInGroupsThenThirdThenSecond) {
    const std::pair<std::string, std::string> cases[] = {
        {"1_2_3", "0.0.1.3.2"},       {"1020304_5_6", "1.2.3.4.6.5"},
        {"10000_0_0", "0.100.0.0.0"}, {"10001_0_0", "1.0.1.0.0"},
        {"100_7_8", "0.0.100.8.7"},   {"101_7_8", "0.1.1.8.7"},
        {"1_07_x", "0.0.1.x.07"},     {"1.0.0", "1.0.0"},
        {"a_1_2", "a_1_2"},
    };
    for (const auto& [text, display] : cases) {
        std::string out = "old";
        ToDisplayVersion(text, out);
        EXPECT_EQ(out, display) << text;
    }
}

// What may go into a file name, a folder name or a request: three numbers of at most 10 digits within the signed
// 32-bit range, nothing around them. A launcher map may also carry make_version's dotted default.
TEST(VersionText, OnlyThreeBoundedNumbersAreAVersionText) {
    struct Case {
        std::string text;
        bool version;
        bool launcherMap;
    };
    const Case cases[] = {
        {"1_0_25", true, true},
        {"0_0_2147483647", true, true},
        {"0_0_2147483648", false, false},
        {"0000000001_0_0", true, true},
        {"00000000001_0_0", false, false},
        {std::string(10240, '7') + "_0_0", false, false},
        {"1_0_0" + std::string(10235, 'x'), false, false},
        {"1.0.0", false, true},
        {"1.0_0", false, false},
        {"1_0", false, false},
        {"1_0_0_0", false, false},
        {"1__0", false, false},
        {"1_0_", false, false},
        {" 1_0_0", false, false},
        {"-1_0_0", false, false},
        {"+1_0_0", false, false},
        {"1_0_0/..", false, false},
        {std::string("1_0_0\0", 6), false, false},
    };
    // Without the launcher flag, IsAcceptedMapVersion agrees with IsVersionText on every case;
    // with it, only "1.0.0" is added. The final case needs an explicit length of 6 so that its
    // trailing NUL is part of the text.
    for (const Case& c : cases) {
        EXPECT_EQ(IsVersionText(c.text), c.version) << c.text.substr(0, 40);
        EXPECT_EQ(IsAcceptedMapVersion(c.text, false), c.version) << c.text.substr(0, 40);
        EXPECT_EQ(IsAcceptedMapVersion(c.text, true), c.launcherMap) << c.text.substr(0, 40);
    }
    // A map without a version names nothing.
    EXPECT_TRUE(IsAcceptedMapVersion("", false));
}

}  // namespace
