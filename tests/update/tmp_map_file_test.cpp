/*
 * Checks when PromoteTmpMapOfRun replaces the local version map with the tmp one. Each case writes
 * kLocal as the local map and, unless its tmpMap is empty, a tmp map as well; it then promotes
 * against kRun, parsed as this run's remote map. The cases show that the tmp map is taken when it
 * holds the same map as kRun, trailing white space aside, and left alone when it differs, cannot
 * be parsed or is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "update/tmp_map_file.h"

namespace {

namespace fs = std::filesystem;

const std::string kLocal =
    R"({"a.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 1}, "version": {"md5": "1"}})";
const std::string kRun =
    R"({"a.bin": {"md5": "fedcba9876543210fedcba9876543210", "size": 2}, "version": {"md5": "2"}})";

struct PromotionCase {
    std::string name;
    std::string tmpMap;  // empty: none on disk
    bool promoted;
};

// Makes gtest print a failing case by its name instead of by its bytes.
void PrintTo(const PromotionCase& c, std::ostream* out) { *out << c.name; }

class TmpMapPromotionTest : public ::testing::TestWithParam<PromotionCase> {};

// Only the map this run fetched becomes the local one; any other tmp map stays where it is, the local map too.
TEST_P(TmpMapPromotionTest, PromotesOnlyTheMapOfThisRun) {
    const PromotionCase& c = GetParam();
    test::TempDir dir;
    const std::string map = dir.Write("version_map.txt", kLocal).string();
    const std::string tmpMap = (dir.Path() / "tmp_version_map.txt").string();
    if (!c.tmpMap.empty()) dir.Write("tmp_version_map.txt", c.tmpMap);
    VersionMap remote;
    std::string error;
    ASSERT_TRUE(ParseVersionMap(kRun, remote, error)) << error;

    // Promoted means the local map now holds the tmp map's exact bytes and the tmp file is gone;
    // otherwise both files keep what they had.
    EXPECT_EQ(PromoteTmpMapOfRun(tmpMap, map, remote), c.promoted);
    EXPECT_EQ(test::TempDir::Read(map), c.promoted ? c.tmpMap : kLocal);
    EXPECT_EQ(fs::exists(tmpMap), !c.promoted && !c.tmpMap.empty());
}

// OfAnEarlierUpdate differs from kRun only in a.bin's size, 3 instead of 2, with the same md5 and
// version; the last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    TmpMaps, TmpMapPromotionTest,
    ::testing::Values(PromotionCase{"OfThisRun", kRun, true},
                      PromotionCase{"OfThisRunOtherwiseSpaced", kRun + "\n\n  ", true},
                      PromotionCase{"OfAnEarlierUpdate",
                                    R"({"a.bin": {"md5": "fedcba9876543210fedcba9876543210", "size": 3}, )"
                                    R"("version": {"md5": "2"}})",
                                    false},
                      PromotionCase{"Unreadable", "{not json", false}, PromotionCase{"Missing", "", false}),
    [](const ::testing::TestParamInfo<PromotionCase>& info) { return info.param.name; });

}  // namespace
