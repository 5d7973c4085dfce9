/*
 * Checks the resume record of a download and the URL helpers used to fetch it. ChunkLayout splits
 * a file size into 32 MiB chunks with inclusive ends, and ReadResumeFile accepts the JSON record
 * stored at the data path plus ".cfg" only if its md5 and every listed chunk fit that layout. Most
 * rejected records are expected to remove the partial data file too; records that fail to parse,
 * or that list only finished chunks, leave it in place. WriteResumeFile is checked by reading its
 * output back with ReadResumeFile and HasResumeFile.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "download/resume_file.h"
#include "download/url_text.h"
#include "tests/support/temp_dir.h"

namespace test {
namespace {

// An arbitrary 32-hex-digit digest used for every record; a record naming any other digest is
// rejected.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";
// The chunk size, 32 MiB (32 × 1048576 bytes); chunk i begins at i × kChunk.
const int64_t kChunk = 33554432;

// Ends are inclusive. A size of kChunk + 1 gives [0, kChunk − 1] plus a one-byte chunk [kChunk,
// kChunk], and an exact multiple leaves no trailing empty chunk.
TEST(ChunkLayoutTest, SplitsAt32MiBWithoutAnEmptyLastChunk) {
    struct Case {
        int64_t size;
        std::vector<int64_t> ends;
    };
    // Each case pairs a size with the expected chunk ends. An empty list marks the 5 GiB case,
    // which is checked separately because its full list would have 160 entries.
    for (const Case& c :
         std::vector<Case>{{1, {0}},
                           {kChunk, {kChunk - 1}},
                           {kChunk + 1, {kChunk - 1, kChunk}},
                           {2 * kChunk, {kChunk - 1, 2 * kChunk - 1}},
                           {3 * kChunk + 5, {kChunk - 1, 2 * kChunk - 1, 3 * kChunk - 1, 3 * kChunk + 4}},
                           {5LL * 1024 * 1024 * 1024, {}}}) {
        const std::vector<ResumeChunk> layout = ChunkLayout(c.size);
        // 5 GiB is 5368709120 bytes, exactly 160 chunks, so the last one runs from 159 × kChunk =
        // 5335154688 to 5368709119.
        if (c.ends.empty()) {
            // 5 GiB: offsets past 32 bits.
            ASSERT_EQ(layout.size(), 160u);
            EXPECT_EQ(layout.back().begin, 159 * kChunk);
            EXPECT_EQ(layout.back().end, c.size - 1);
            continue;
        }
        ASSERT_EQ(layout.size(), c.ends.size()) << c.size;
        // Chunks are numbered from zero in order, and each starts right after the previous one's
        // end.
        for (size_t i = 0; i < layout.size(); ++i) {
            EXPECT_EQ(layout[i].index, i);
            EXPECT_EQ(layout[i].begin, static_cast<int64_t>(i) * kChunk);
            EXPECT_EQ(layout[i].end, c.ends[i]);
        }
    }
}

// A record as found beside a data file of `size` bytes, and what reading it must give.
struct RecordCase {
    // The case name, also used as the generated test's name.
    const char* name;
    int64_t size;
    // The text written as file.bin.cfg beside the data file.
    std::string record;
    bool usable;
    std::vector<int64_t> begins;  // of the chunks handed back
    bool dataKept;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class ResumeRecordTest : public ::testing::TestWithParam<RecordCase> {};

// file.bin always holds bytes before the read, so if it is gone afterwards, ReadResumeFile removed
// it. The begins of the returned chunks are compared in order.
TEST_P(ResumeRecordTest, IsTakenOnlyWhenItFitsTheLayout) {
    const RecordCase& c = GetParam();
    TempDir folder;
    const std::string data = folder / "file.bin";
    folder.Write("file.bin", "partial bytes");
    folder.Write("file.bin.cfg", c.record);
    std::vector<ResumeChunk> chunks;
    EXPECT_EQ(ReadResumeFile(data, kMd5, c.size, chunks), c.usable);
    std::vector<int64_t> begins;
    for (const ResumeChunk& chunk : chunks) begins.push_back(chunk.begin);
    EXPECT_EQ(begins, c.begins);
    EXPECT_EQ(std::filesystem::exists(data), c.dataKept);
}

// Builds the record's JSON from the given digest, with the chunk objects joined into infoList.
std::string Record(const std::string& md5, const std::string& list) {
    return "{\"md5\":\"" + md5 + "\",\"infoList\":[" + list + "]}";
}

// Three chunks in 2 × 33554432 + 100 = 67108964 bytes, so the last chunk covers only 67108864 to
// 67108963.
const int64_t kThree = 2 * kChunk + 100;  // chunks end at 33554431, 67108863, 67108963

// Entries must list increasing indexes inside the layout and end exactly where the layout's chunk
// ends. Each begin must be no earlier than its chunk's start and no later than end + 1. A begin
// equal to end + 1 marks a finished chunk, which is left out of the result. Chunks the record
// omits are not added back, as Partial shows with index 1 missing. Offsets must be JSON integers
// and may pass 32 bits, as BeyondFourGiB's chunk at 5335154688 shows.
INSTANTIATE_TEST_SUITE_P(
    Records, ResumeRecordTest,
    ::testing::Values(
        RecordCase{"Partial",
                   kThree,
                   Record(kMd5, R"({"index":0,"begin":5,"end":33554431},{"index":2,"begin":67108900,"end":67108963})"),
                   true,
                   {5, 67108900},
                   true},
        RecordCase{
            "FinishedChunksSkipped",
            kThree,
            Record(kMd5, R"({"index":0,"begin":33554432,"end":33554431},{"index":1,"begin":40000000,"end":67108863})"),
            true,
            {40000000},
            true},
        // The process may have ended during the final check: the caller checks the data instead.
        RecordCase{"AllFinished", 100, Record(kMd5, R"({"index":0,"begin":100,"end":99})"), false, {}, true},
        RecordCase{"OtherMd5",
                   100,
                   Record("ffffffffffffffffffffffffffffffff", R"({"index":0,"begin":1,"end":99})"),
                   false,
                   {},
                   false},
        RecordCase{"TextBegin", 100, Record(kMd5, R"({"index":0,"begin":"1","end":99})"), false, {}, false},
        RecordCase{"FractionBegin", 100, Record(kMd5, R"({"index":0,"begin":1.5,"end":99})"), false, {}, false},
        RecordCase{"MissingEnd", 100, Record(kMd5, R"({"index":0,"begin":1})"), false, {}, false},
        RecordCase{"IndexesFall",
                   kThree,
                   Record(kMd5, R"({"index":1,"begin":33554432,"end":67108863},{"index":0,"begin":0,"end":33554431})"),
                   false,
                   {},
                   false},
        RecordCase{"EndNotTheLayouts", 100, Record(kMd5, R"({"index":0,"begin":1,"end":98})"), false, {}, false},
        RecordCase{
            "BeginBeforeChunk", kThree, Record(kMd5, R"({"index":1,"begin":5,"end":67108863})"), false, {}, false},
        RecordCase{"BeginPastEnd", 100, Record(kMd5, R"({"index":0,"begin":101,"end":99})"), false, {}, false},
        RecordCase{"IndexOutsideLayout", 100, Record(kMd5, R"({"index":1,"begin":0,"end":99})"), false, {}, false},
        RecordCase{"ListNotArray", 100, "{\"md5\":\"" + kMd5 + "\",\"infoList\":{}}", false, {}, false},
        RecordCase{"NotJson", 100, "{\"md5\":", false, {}, true},
        RecordCase{"NestedTooDeep", 100, "{\"md5\":" + std::string(1000, '['), false, {}, true},
        RecordCase{"BeyondFourGiB",
                   5LL * kChunk * 32,
                   Record(kMd5, R"({"index":159,"begin":5335154688,"end":5368709119})"),
                   true,
                   {5335154688LL},
                   true}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The written record is expected to have the infoList key two characters in, on a tab-indented
// line, and no temporary file should remain beside the data afterwards.
TEST(ResumeFileTest, WrittenRecordReadsBackAndNamesItsMd5) {
    TempDir folder;
    const std::string data = folder / "sub/file.bin";
    folder.Write("sub/file.bin", "x");
    const std::vector<ResumeChunk> chunks = {{0, 100, kChunk - 1}, {1, kChunk, 2 * kChunk - 1}};
    WriteResumeFile(data, kMd5, chunks, -1);
    EXPECT_EQ(TempDir::Read(data + ".cfg").find("\t\"infoList\" : "), 2u);
    // HasResumeFile answers false for a record that names a different digest.
    EXPECT_TRUE(HasResumeFile(data, kMd5));
    EXPECT_FALSE(HasResumeFile(data, "ffffffffffffffffffffffffffffffff"));
    std::vector<ResumeChunk> read;
    // 2 × kChunk is an exact two-chunk layout whose ends match the written ones, so both chunks
    // come back, the first with its partial begin of 100.
    ASSERT_TRUE(ReadResumeFile(data, kMd5, 2 * kChunk, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].begin, 100);
    EXPECT_EQ(read[1].end, 2 * kChunk - 1);
    // Any name containing ".tmp" left in sub fails the test; the record's own name is
    // file.bin.cfg.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "sub")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
    }
}

// JoinUrl adds a slash after a non-empty base that lacks one, even before an empty part; an empty
// base returns the part unchanged. EncodeUrlPath keeps letters, slashes and . ~ _ - as they are,
// and writes space, #, % and ? as upper-case hex. It encodes each byte of a multi-byte character
// separately.
TEST(UrlTextTest, JoinsAndEncodes) {
    EXPECT_EQ(JoinUrl("", "x"), "x");
    EXPECT_EQ(JoinUrl("h/", "x"), "h/x");
    EXPECT_EQ(JoinUrl("h", "x"), "h/x");
    EXPECT_EQ(JoinUrl("h", ""), "h/");
    EXPECT_EQ(EncodeUrlPath("a b/c#d%e/f?.g~_-"), "a%20b/c%23d%25e/f%3F.g~_-");
    EXPECT_EQ(EncodeUrlPath("Data/\xC3\xA9t\xC3\xA9.pak"), "Data/%C3%A9t%C3%A9.pak");
    // The scheme check ignores case and rejects file and ftp. A redirect from an https address may
    // only go to https, while one from http may go to either.
    EXPECT_TRUE(IsHttpUrl("HTTPS://h/"));
    EXPECT_TRUE(IsHttpUrl("http://h/"));
    EXPECT_FALSE(IsHttpUrl("file:///etc/passwd"));
    EXPECT_FALSE(IsHttpUrl("ftp://h/"));
    EXPECT_STREQ(RedirectProtocols("https://h/"), "https");
    EXPECT_STREQ(RedirectProtocols("http://h/"), "http,https");
}

}  // namespace
}  // namespace test
