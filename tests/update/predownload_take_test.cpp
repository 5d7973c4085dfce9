/*
 * Checks, case by case, when TakeFromPreDownload moves a pre-download copy to a relative path
 * inside the update folder. The copy is named by its MD5 inside the source folder. Each TakeCase
 * has Place put a source copy and a target copy of a given kind, then calls the function once. It
 * then compares the answer, the target's bytes, whether a .cfg resume file stands beside the
 * target, and whether the source copy remains. A separate test passes an MD5 text that climbs out
 * of the folder and checks that nothing outside is used.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "download/resume_file.h"
#include "tests/support/temp_dir.h"
#include "update/download_files_state.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;

const std::string kContent = "the complete file content";
// Every call passes this MD5 and kSize, so only a Complete copy matches both the bytes and the
// length.
const std::string kMd5 = Md5OfBytes(kContent.data(), kContent.size());
const int64_t kSize = static_cast<int64_t>(kContent.size());

// Wrong has the right length but other bytes, Plain has another length and no resume file, and the
// two partial kinds carry a resume file besides their bytes.
enum class Copy { None, Complete, Wrong, Partial, PartialOtherRecord, Plain };

// One row of the table below; name becomes the test's suffix through the name generator given to
// INSTANTIATE_TEST_SUITE_P.
struct TakeCase {
    const char* name;
    Copy source;
    Copy target;
    bool taken;            // TakeFromPreDownload's answer
    std::string targetIs;  // what stands at the target afterwards ("" none)
    bool targetResume;     // the target's resume file afterwards
    bool sourceLeft;       // the pre-download copy is still there
};

class TakeFromPreDownloadTest : public ::testing::TestWithParam<TakeCase> {
protected:
    // The partialText differs for source and target ("source part" or "target part"), so targetIs
    // shows which partial copy ended up at the target.
    void Place(Copy copy, const std::string& path, const std::string& partialText) const {
        switch (copy) {
            case Copy::None: return;
            case Copy::Complete: dir.Write(path, kContent); return;
            case Copy::Wrong: dir.Write(path, std::string(kContent.size(), 'x')); return;
            case Copy::Plain: dir.Write(path, "something else"); return;
            case Copy::Partial:
            case Copy::PartialOtherRecord:
                dir.Write(path, partialText);
                // The resume file records an MD5: kMd5 for Partial, a 32-character text of another
                // content for PartialOtherRecord, so OtherRecordReplaced checks that a resumable
                // target of other content is overwritten.
                WriteResumeFile(dir / path, copy == Copy::Partial ? kMd5 : std::string(32, 'a'), ChunkLayout(kSize), 1);
                return;
        }
    }
    // Holds every file of one case; `dir / path` gives the full path that Place and the call use.
    test::TempDir dir;
};

TEST_P(TakeFromPreDownloadTest, TakesOnlyWhatItCanTrust) {
    const TakeCase& c = GetParam();
    Place(c.source, "pre/" + kMd5, "source part");
    Place(c.target, "update/sub/file.bin", "target part");
    // The source folder is dir/pre, where Place wrote the copy under the name kMd5, and the target
    // is sub/file.bin below dir/update.
    const bool taken = TakeFromPreDownload(dir / "pre", dir / "update", "sub/file.bin", kMd5, kSize);
    EXPECT_EQ(taken, c.taken);
    const fs::path target = dir.Path() / "update/sub/file.bin";
    // A missing target reads as the empty string, which is what the rows with no target expect in
    // targetIs.
    EXPECT_EQ(fs::exists(target) ? test::TempDir::Read(target) : std::string(), c.targetIs);
    // The resume file sits beside the target under the target's name plus ".cfg".
    EXPECT_EQ(fs::exists(target.string() + ".cfg"), c.targetResume);
    EXPECT_EQ(fs::exists(dir.Path() / "pre" / kMd5), c.sourceLeft);
}

// PartialMovedWithItsRecord shows that a partial source is moved along with its resume file and
// the source is gone, yet the answer is false. StrayTargetJudgedByDownloadBesidePartial keeps both
// the stray target and the partial source.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeFromPreDownloadTest,
    ::testing::Values(
        TakeCase{"NoSource", Copy::None, Copy::None, false, "", false, false},
        TakeCase{"CompleteMovedIn", Copy::Complete, Copy::None, true, kContent, false, false},
        TakeCase{"WrongBytesStay", Copy::Wrong, Copy::None, false, "", false, true},
        TakeCase{"WrongSizeStays", Copy::Plain, Copy::None, false, "", false, true},
        TakeCase{"PartialMovedWithItsRecord", Copy::Partial, Copy::None, false, "source part", true, false},
        TakeCase{"CompleteReplacesPartial", Copy::Complete, Copy::Partial, true, kContent, false, false},
        TakeCase{"WrongKeepsPartialTarget", Copy::Wrong, Copy::Partial, false, "target part", true, true},
        TakeCase{"BothPartialKeepTarget", Copy::Partial, Copy::Partial, false, "target part", true, true},
        TakeCase{"OtherRecordReplaced", Copy::Complete, Copy::PartialOtherRecord, true, kContent, false, false},
        TakeCase{"StrayTargetReplacedByComplete", Copy::Complete, Copy::Plain, true, kContent, false, false},
        TakeCase{"StrayTargetJudgedByDownloadBesidePartial", Copy::Partial, Copy::Plain, false, "something else", false,
                 true}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

// The MD5 text "../outside" would reach a file beside the pre folder that holds the right bytes.
// The call must refuse it, leaving that file and creating no target.
TEST(TakeFromPreDownload, AnMd5TextThatIsNoFileNameIsNeverUsed) {
    test::TempDir dir;
    dir.Write("outside", kContent);
    EXPECT_FALSE(TakeFromPreDownload(dir / "pre", dir / "update", "file.bin", "../outside", kSize));
    EXPECT_TRUE(fs::exists(dir.Path() / "outside"));
    EXPECT_FALSE(fs::exists(dir.Path() / "update/file.bin"));
}

}  // namespace
