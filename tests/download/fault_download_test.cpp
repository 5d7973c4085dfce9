#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "download/download_manager.h"
#include "download/resume_file.h"
#include "platform/clock.h"
#include "tests/download/engine_worker.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_server.h"
#include "tests/support/silent_server.h"
#include "tests/support/temp_dir.h"
#include "util/md5.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using Rule = FaultRule;

// The engine on its worker against the in-process fault server.
class FaultDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadConfig config;
        config.stallTimeoutMs = 700;
        StartEngine(config);
    }
    void StartEngine(const DownloadConfig& config, SpeedLimitSetting limit = SpeedLimitSetting{}) {
        EngineRecorder::Get().Clear();
        manager.SetHooks(RecordingHooks(limit));
        worker = std::make_unique<EngineWorker>(manager, config);
        ASSERT_TRUE(worker->Start());
        worker->WaitStarted();
    }
    void TearDown() override { worker.reset(); }

    // Queues the files, each by its name and bytes, in one batch from the given servers.
    void Queue(const std::vector<std::pair<std::string, std::string>>& files, std::vector<std::string> servers,
               bool withMd5 = true) {
        worker->Run([&](DownloadManager& m) {
            m.baseUrls = std::move(servers);
            for (const auto& [name, bytes] : files) {
                m.DownloadFile(name, Local(name), withMd5 ? Md5OfBytes(bytes.data(), bytes.size()) : "",
                               static_cast<int64_t>(bytes.size()), RecordFileDone, RecordSpeed, 4);
            }
        });
    }
    // Queues the file from the given servers; returns its result.
    FileResult Fetch(const std::string& name, const std::string& bytes, std::vector<std::string> servers,
                     bool withMd5 = true) {
        Queue({{name, bytes}}, std::move(servers), withMd5);
        FileResult result;
        EXPECT_TRUE(EngineRecorder::Get().WaitForFile(name, result)) << name;
        return result;
    }
    int64_t DoneBytes() {
        int64_t done = 0;
        worker->Run([&](DownloadManager& m) { done = m.doneBytes; });
        return done;
    }
    std::string Local(const std::string& name) const { return folder / ("update/" + name); }
    std::string Written(const std::string& name) const { return TempDir::Read(Local(name)); }
    // Up to `size` bytes of the local file from `offset`.
    std::string WrittenAt(const std::string& name, std::streamoff offset, size_t size) const {
        std::ifstream file(Local(name), std::ios::binary);
        std::string piece(size, '\0');
        file.seekg(offset);
        file.read(piece.data(), static_cast<std::streamsize>(size));
        piece.resize(file ? size : static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
        return piece;
    }

    TempDir folder;
    FaultServer server;
    DownloadManager manager;
    std::unique_ptr<EngineWorker> worker;
};

// Each fault, scripted for the first requests of a file (`rules` in turn, then `fallback`), and how the engine
// must end: its code and message (0 and none when left out) and whether the file is whole.
struct FaultCase {
    const char* name;
    size_t size;
    std::vector<Rule> rules{};
    Rule fallback{};
    int code = 0;
    const char* message = "";
    bool fileCorrect;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTable : public FaultDownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTable, EndsAsExpectedWithOnlyRightBytes) {
    const FaultCase& c = GetParam();
    const std::string bytes = MakeBytes(c.size, 7);
    server.AddFile("data/file.bin", bytes);
    server.Script("data/file.bin", c.rules, c.fallback);
    const FileResult result = Fetch("data/file.bin", bytes, {server.BaseUrl()});
    EXPECT_EQ(result.code, c.code) << result.message;
    EXPECT_EQ(result.message, c.message);
    if (c.fileCorrect) {
        EXPECT_TRUE(Written("data/file.bin") == bytes);
        EXPECT_FALSE(std::filesystem::exists(Local("data/file.bin") + ".cfg"));
    } else {
        // Nothing but requested bytes: whatever is left is a prefix of the real file.
        const std::string left = Written("data/file.bin");
        EXPECT_TRUE(bytes.compare(0, left.size(), left) == 0);
    }
}

const size_t kSmall = 300000;
const size_t kSplit = 33554432 + 70000;  // two chunks
const size_t kLarge = 5 * 1024 * 1024;   // one chunk, hashed aside while it arrives
const int64_t kPart = 512 * 1024;        // a server's honest answer to a longer range

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    ::testing::Values(
        FaultCase{.name = "DropMidChunk", .size = kSmall, .rules = {Rule::Drop(100000)}, .fileCorrect = true},
        FaultCase{.name = "DropEveryTimeAfterAFewBytes",
                  .size = kSmall,
                  .rules = {Rule::Drop(60000), Rule::Drop(60000), Rule::Drop(60000), Rule::Drop(60000)},
                  .code = -3,
                  .message = "18,206",
                  .fileCorrect = false},
        FaultCase{.name = "DropEveryTimeAfterMoreThanAMebibyte",
                  .size = kLarge,
                  .rules = {Rule::Drop(1200000), Rule::Drop(1200000), Rule::Drop(1200000), Rule::Drop(1200000)},
                  .fileCorrect = true},
        FaultCase{.name = "DropAfterMostOfTheRange",
                  .size = kLarge,
                  .rules = {Rule::Drop(kLarge - 100000)},
                  .fileCorrect = true},
        FaultCase{.name = "WrongBytesOnce", .size = kSmall, .rules = {Rule::Wrong()}, .fileCorrect = true},
        FaultCase{.name = "WrongBytesAlways",
                  .size = kSmall,
                  .fallback = Rule::Wrong(),
                  .code = -4,
                  .message = "check md5 error",
                  .fileCorrect = false},
        FaultCase{.name = "WrongBytesOnceInASplitFile", .size = kSplit, .rules = {Rule::Wrong()}, .fileCorrect = true},
        FaultCase{.name = "WrongBytesAlwaysInALargeFile",
                  .size = kLarge,
                  .fallback = Rule::Wrong(),
                  .code = -4,
                  .message = "check md5 error",
                  .fileCorrect = false},
        FaultCase{.name = "DropMidLargeFile", .size = kLarge, .rules = {Rule::Drop(3000000)}, .fileCorrect = true},
        FaultCase{.name = "IgnoresRangeAfterDrop",
                  .size = kSmall,
                  .rules = {Rule::Drop(120000)},
                  .fallback = Rule::Ignore(),
                  .fileCorrect = true},
        FaultCase{.name = "IgnoresRangeOnEveryChunk", .size = kSplit, .fallback = Rule::Ignore(), .fileCorrect = true},
        FaultCase{.name = "NotFound",
                  .size = kSmall,
                  .fallback = Rule::Error(404),
                  .code = -3,
                  .message = "0,404",
                  .fileCorrect = false},
        FaultCase{.name = "ServerErrorThenFine",
                  .size = kSmall,
                  .rules = {Rule::Error(503), Rule::Error(503)},
                  .fileCorrect = true},
        FaultCase{.name = "RangeStartsElsewhere",
                  .size = kSmall,
                  .fallback = Rule::BadStart(),
                  .code = -3,
                  .message = "23,206",
                  .fileCorrect = false},
        FaultCase{.name = "RangeEndsBeforeItStarts",
                  .size = kSmall,
                  .fallback = Rule::EndBeforeStart(4096),
                  .code = -3,
                  .message = "23,206",
                  .fileCorrect = false},
        FaultCase{.name = "RangeEndsPastTheAskedEnd",
                  .size = kSmall,
                  .fallback = Rule::EndPastRange(),
                  .code = -3,
                  .message = "23,206",
                  .fileCorrect = false},
        FaultCase{
            .name = "StallThenResume", .size = kSmall, .rules = {Rule::StallAfter(50000, 5000)}, .fileCorrect = true},
        FaultCase{
            .name = "AnswersEveryRangeInParts", .size = kLarge, .fallback = Rule::PartsOf(kPart), .fileCorrect = true},
        FaultCase{
            .name = "AnswersEveryChunkInParts", .size = kSplit, .fallback = Rule::PartsOf(kPart), .fileCorrect = true},
        FaultCase{
            .name = "AnswersInSmallParts", .size = kSmall, .fallback = Rule::PartsOf(65536), .fileCorrect = true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(FaultDownloadTest, DroppedChunkResumesAtTheWrittenOffset) {
    const std::string bytes = MakeBytes(kSmall, 3);
    server.AddFile("a.bin", bytes);
    server.Script("a.bin", {Rule::Drop(100000)});
    EXPECT_EQ(Fetch("a.bin", bytes, {server.BaseUrl()}).code, 0);
    EXPECT_TRUE(Written("a.bin") == bytes);
    const std::vector<FaultRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "bytes=0-299999");
    EXPECT_EQ(requests[1].range, "bytes=100000-299999");
}

// Without an MD5 to check, only the range tells whether the file is whole.
TEST_F(FaultDownloadTest, FileWithoutMd5AnsweredInPartsIsReportedOnlyWhole) {
    const std::string bytes = MakeBytes(kLarge, 14);
    server.AddFile("parts.bin", bytes);
    server.Script("parts.bin", {}, Rule::PartsOf(kPart));
    EXPECT_EQ(Fetch("parts.bin", bytes, {server.BaseUrl()}, false).code, 0);
    EXPECT_TRUE(Written("parts.bin") == bytes);
    EXPECT_EQ(server.RequestCount("parts.bin"), 10);
}

TEST_F(FaultDownloadTest, WrongBytesAreRetriedThreeTimesPerServer) {
    const std::string bytes = MakeBytes(kSmall, 4);
    FaultServer second;
    for (FaultServer* s : {&server, &second}) {
        s->AddFile("w.bin", bytes);
        s->Script("w.bin", {}, Rule::Wrong());
    }
    const FileResult result = Fetch("w.bin", bytes, {server.BaseUrl(), second.BaseUrl()});
    EXPECT_EQ(result.code, -4);
    EXPECT_EQ(server.RequestCount("w.bin"), 3);
    EXPECT_EQ(second.RequestCount("w.bin"), 3);
    worker.reset();  // closes the engine's connections before the second server stops
    EXPECT_FALSE(std::filesystem::exists(Local("w.bin")));
}

// The server's list names it twice, as the built-in directory list does: six attempts, with growing pauses
// between them that outlast four seconds of 503s, while the batch's other file goes on.
TEST_F(FaultDownloadTest, AServerDownForTheFirstSecondsOfABatchDoesNotFailIt) {
    const std::string late = MakeBytes(kSmall, 12);
    const std::string early = MakeBytes(1000, 13);
    server.AddFile("late.bin", late);
    server.Script("late.bin", {}, Rule::ErrorFor(503, 4000));
    server.AddFile("early.bin", early);
    Queue({{"late.bin", late}, {"early.bin", early}}, {server.BaseUrl(), server.BaseUrl()});
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("late.bin", result));
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(Written("late.bin") == late);
    const std::vector<FileResult> files = EngineRecorder::Get().Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].url, "early.bin");
    EXPECT_LE(server.RequestCount("late.bin"), 6);
}

TEST_F(FaultDownloadTest, OneServerDownEveryFileComesFromTheOther) {
    const std::string down = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    std::vector<std::string> names = {"x/1.bin", "x/2.bin", "x/3.bin"};
    std::vector<std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        contents.push_back(MakeBytes(50000 + i * 1000, static_cast<uint32_t>(i)));
        server.AddFile(names[i], contents.back());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Fetch(names[i], contents[i], {down, server.BaseUrl()}).code, 0);
        EXPECT_TRUE(Written(names[i]) == contents[i]);
    }
}

TEST_F(FaultDownloadTest, QueuedFilesKeepTheirServerList) {
    const std::string bytes = MakeBytes(kSmall, 5);
    server.AddFile("keep.bin", bytes);
    server.Script("keep.bin", {Rule::Drop(2000)});
    worker->Run([&](DownloadManager& m) {
        m.baseUrls = {server.BaseUrl()};
        m.DownloadFile("keep.bin", Local("keep.bin"), Md5OfBytes(bytes.data(), bytes.size()),
                       static_cast<int64_t>(bytes.size()), RecordFileDone, RecordSpeed, 4);
        // A later reply points the active list elsewhere; the queued file must not follow it.
        m.baseUrls = {"http://127.0.0.1:1/"};
    });
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("keep.bin", result));
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(Written("keep.bin") == bytes);
}

// A plain-http server speaks HTTP/1.1: while one reply of a server holds its end, the next file of that
// server goes on a connection of its own instead of waiting to share the held one.
TEST_F(FaultDownloadTest, AHeldReplyDoesNotKeepTheNextFileOfItsServerWaiting) {
    // The clock stands still: the held reply is never cut as stalled, which would free its connection.
    platform::SetTickCountSource([] { return 1000u; });
    const std::string held = MakeBytes(kSmall, 7);
    const std::string next = MakeBytes(kSmall, 8);
    server.AddFile("held.bin", held);
    server.Script("held.bin", {}, Rule::AllThenHold());
    server.AddFile("next.bin", next);
    Queue({{"held.bin", held}, {"next.bin", next}}, {server.BaseUrl()});
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("next.bin", result));
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(Written("next.bin") == next);
    EXPECT_EQ(EngineRecorder::Get().Files().size(), 1u) << "the held file is still in flight";
    worker.reset();
    platform::SetTickCountSource(nullptr);
}

TEST_F(FaultDownloadTest, RedirectWithinHttpIsFollowed) {
    const std::string bytes = MakeBytes(kSmall, 8);
    server.AddFile("moved.bin", bytes);
    server.AddFile("new/place.bin", bytes);
    server.Script("moved.bin", {}, Rule::RedirectTo("/new/place.bin"));
    EXPECT_EQ(Fetch("moved.bin", bytes, {server.BaseUrl()}).code, 0);
    EXPECT_TRUE(Written("moved.bin") == bytes);
    EXPECT_EQ(server.RequestCount("new/place.bin"), 1);
}

TEST_F(FaultDownloadTest, SegmentsOfTheNameArePercentEncoded) {
    const std::string name = "dir one/file #2%.bin";
    const std::string bytes = MakeBytes(1000, 6);
    server.AddFile(name, bytes);
    EXPECT_EQ(Fetch(name, bytes, {server.BaseUrl()}).code, 0);
    EXPECT_TRUE(Written(name) == bytes);
}

TEST_F(FaultDownloadTest, EmptyEntryTruncatesTheFileAndDropsItsRecord) {
    folder.Write("update/empty.bin", "old content");
    folder.Write("update/empty.bin.cfg", "{}");
    const FileResult result = Fetch("empty.bin", "", {server.BaseUrl()});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(std::filesystem::exists(Local("empty.bin")));
    EXPECT_EQ(std::filesystem::file_size(Local("empty.bin")), 0u);
    EXPECT_FALSE(std::filesystem::exists(Local("empty.bin") + ".cfg"));
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(FaultDownloadTest, CompleteFileIsReportedWithoutARequest) {
    const std::string bytes = MakeBytes(5000, 9);
    folder.Write("update/done.bin", bytes);
    server.AddFile("done.bin", bytes);
    EXPECT_EQ(Fetch("done.bin", bytes, {server.BaseUrl()}).code, 0);
    EXPECT_EQ(server.Requests().size(), 0u);
    int64_t done = 0;
    worker->Run([&](DownloadManager& m) { done = m.doneBytes; });
    EXPECT_EQ(done, 5000);
}

// A file the engine fetched is on the disk once its flush has run, so applying it needs no flush of its own;
// one that was only found complete, or failed, is left to the caller.
TEST_F(FaultDownloadTest, FetchedFilesAreMadeDurableAndOnlyThose) {
    const std::string small = MakeBytes(kSmall, 21);
    const std::string split = MakeBytes(kSplit, 22);
    const std::string wrong = MakeBytes(kSmall, 23);
    const std::string present = MakeBytes(5000, 24);
    for (const auto& [name, bytes] :
         {std::pair{"small.bin", &small}, {"split.pak", &split}, {"wrong.bin", &wrong}, {"present.bin", &present}}) {
        server.AddFile(name, *bytes);
    }
    server.Script("wrong.bin", {}, Rule::Wrong());
    folder.Write("update/present.bin", present);
    EXPECT_EQ(Fetch("small.bin", small, {server.BaseUrl()}).code, 0);
    EXPECT_EQ(Fetch("split.pak", split, {server.BaseUrl()}).code, 0);
    EXPECT_EQ(Fetch("wrong.bin", wrong, {server.BaseUrl()}).code, -4);
    EXPECT_EQ(Fetch("present.bin", present, {server.BaseUrl()}).code, 0);
    std::map<std::string, bool> durable;
    worker->Run([&](DownloadManager& m) {
        m.WaitForFlushes();
        for (const char* name : {"small.bin", "split.pak", "wrong.bin", "present.bin"}) {
            durable[name] = m.IsDurable(Local(name));
        }
    });
    EXPECT_EQ(durable, (std::map<std::string, bool>{
                           {"small.bin", true}, {"split.pak", true}, {"wrong.bin", false}, {"present.bin", false}}));
    // Queued again, the file is judged anew and no longer counts as flushed.
    EngineRecorder::Get().Clear();
    EXPECT_EQ(Fetch("small.bin", small, {server.BaseUrl()}).code, 0);
    bool again = true;
    worker->Run([&](DownloadManager& m) {
        m.WaitForFlushes();
        again = m.IsDurable(Local("small.bin"));
    });
    EXPECT_FALSE(again);
}

// Every chunk arrived and the record said so, but the process ended during the final MD5 check.
TEST_F(FaultDownloadTest, SplitFileWhoseChunksAllArrivedIsCheckedAndKept) {
    const std::string bytes = MakeBytes(kSplit, 11);
    const std::string md5 = Md5OfBytes(bytes.data(), bytes.size());
    folder.Write("update/whole.pak", bytes);
    WriteResumeFile(Local("whole.pak"), md5, {{0, 33554432, 33554431}, {1, kSplit, kSplit - 1}}, 1);
    server.AddFile("whole.pak", bytes);
    EXPECT_EQ(Fetch("whole.pak", bytes, {server.BaseUrl()}).code, 0);
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_TRUE(Written("whole.pak") == bytes);
    EXPECT_FALSE(std::filesystem::exists(Local("whole.pak") + ".cfg"));
}

TEST_F(FaultDownloadTest, CancelKeepsProgressAndTheNextDownloadResumesIt) {
    const std::string bytes = MakeBytes(kSplit, 10);
    const std::string md5 = Md5OfBytes(bytes.data(), bytes.size());
    server.AddFile("two.pak", bytes);
    server.Script("two.pak", {Rule::SlowAt(20000), Rule::SlowAt(20000)});
    auto queue = [&](DownloadManager& m) {
        m.baseUrls = {server.BaseUrl()};
        m.DownloadFile("two.pak", Local("two.pak"), md5, static_cast<int64_t>(bytes.size()), RecordFileDone,
                       RecordSpeed, 4);
    };
    worker->Run(queue);
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }));
    // Both chunks have bytes on disk.
    ASSERT_TRUE(WaitFor([&] {
        return WrittenAt("two.pak", 0, 1000) == bytes.substr(0, 1000) &&
               WrittenAt("two.pak", 33554432, 1000) == bytes.substr(33554432, 1000);
    }));
    worker->Run([](DownloadManager& m) { m.CancelAll(0); });
    std::vector<ResumeChunk> saved;
    ASSERT_TRUE(ReadResumeFile(Local("two.pak"), md5, static_cast<int64_t>(bytes.size()), saved));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_GT(saved[0].begin, 0);
    EXPECT_GT(saved[1].begin, 33554432);
    worker->Run(queue);
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("two.pak", result));
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(Written("two.pak") == bytes);
    std::vector<std::string> resumed;
    for (size_t i = 2; i < server.Requests().size(); ++i) resumed.push_back(server.Requests()[i].range);
    std::vector<std::string> expected = {"bytes=" + std::to_string(saved[0].begin) + "-33554431",
                                         "bytes=" + std::to_string(saved[1].begin) + "-33624431"};
    // On a busy machine an attempt may be cut before its first byte and asked for again with the same range;
    // what matters is where each chunk resumes.
    std::sort(resumed.begin(), resumed.end());
    resumed.erase(std::unique(resumed.begin(), resumed.end()), resumed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(resumed, expected);
}

// Short stall and speed-floor windows: a server that sends one byte a second is never silent for the stall
// limit, but far below the floor.
class SpeedFloorTest : public FaultDownloadTest {
protected:
    void SetUp() override {}
    void Start(SpeedLimitSetting limit = SpeedLimitSetting{}) {
        DownloadConfig config;
        config.stallTimeoutMs = 3000;
        config.speedFloorBytesPerSecond = 16384;
        config.speedFloorWindowMs = 2000;
        StartEngine(config, limit);
    }
};

// A first server that keeps a transfer alive without delivering: its three attempts are used up and the rest
// of the file comes from the second server. Each kind has servers of its own: what the engine learned of one
// holds for its later files.
TEST_F(SpeedFloorTest, ServerThatBarelySendsGivesWayToTheNext) {
    Start();
    for (const auto& [name, rule] :
         {std::pair{"trickle.bin", Rule::TrickleEvery(1000)}, std::pair{"half.bin", Rule::HalfThenStall()}}) {
        const std::string bytes = MakeBytes(kSmall, 31);
        FaultServer bad;
        FaultServer good;
        bad.AddFile(name, bytes);
        bad.Script(name, {}, rule);
        good.AddFile(name, bytes);
        const FileResult result = Fetch(name, bytes, {bad.BaseUrl(), good.BaseUrl()});
        EXPECT_EQ(result.code, 0) << name << ": " << result.message;
        EXPECT_TRUE(Written(name) == bytes) << name;
        EXPECT_EQ(bad.RequestCount(name), 3) << name;
        EXPECT_GE(good.RequestCount(name), 1) << name;
        worker->Run([](DownloadManager& m) { m.CancelAll(0); });  // closes the connections to the good server
    }
}

// Header lines without end keep a transfer alive as a trickled body does, and count as little.
TEST_F(SpeedFloorTest, ServerThatNeverEndsItsHeadersGivesWayToTheNext) {
    Start();
    const std::string bytes = MakeBytes(kSmall, 34);
    SilentServer endless(true);
    FaultServer good;
    good.AddFile("headers.bin", bytes);
    const FileResult result = Fetch("headers.bin", bytes, {endless.BaseUrl(), good.BaseUrl()});
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(Written("headers.bin") == bytes);
    EXPECT_EQ(endless.Accepted(), 3);
    EXPECT_GE(good.RequestCount("headers.bin"), 1);
    worker->Run([](DownloadManager& m) { m.CancelAll(0); });
}

TEST_F(SpeedFloorTest, PausedTransferIsNotCut) {
    Start();
    const std::string bytes = MakeBytes(kSmall, 32);
    server.AddFile("paused.bin", bytes);
    // The server falls silent for a while after its first bytes, so that a pause there leaves nothing in the
    // sockets: the time paused then weighs on the rate unless it is left out.
    server.Script("paused.bin", {Rule::StallAfter(20000, 5000)});
    worker->Run([&](DownloadManager& m) {
        m.baseUrls = {server.BaseUrl()};
        m.DownloadFile("paused.bin", Local("paused.bin"), Md5OfBytes(bytes.data(), bytes.size()),
                       static_cast<int64_t>(bytes.size()), RecordFileDone, RecordSpeed, 4);
    });
    ASSERT_TRUE(WaitFor([&] { return DoneBytes() == 20000; }));
    worker->Run([](DownloadManager& m) { m.TogglePause(); });
    // Paused for longer than both the floor's window and the stall limit, and resumed shortly before the
    // server goes on.
    std::this_thread::sleep_for(4s);
    worker->Run([](DownloadManager& m) { m.TogglePause(); });
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("paused.bin", result));
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(Written("paused.bin") == bytes);
    EXPECT_EQ(server.RequestCount("paused.bin"), 1);
}

TEST_F(SpeedFloorTest, LimitedTransferBelowTheFloorIsNotCut) {
    Start(SpeedLimitSetting{true, 40});  // about 8 KB/s for one transfer
    const std::string bytes = MakeBytes(48000, 33);
    server.AddFile("limited.bin", bytes);
    EXPECT_EQ(Fetch("limited.bin", bytes, {server.BaseUrl()}).code, 0);
    EXPECT_TRUE(Written("limited.bin") == bytes);
    EXPECT_EQ(server.RequestCount("limited.bin"), 1);
}

// Large files, hashed aside, whose every reply brings all the bytes and then holds on until the engine cuts it
// as stalled. The clock is the test's: both replies are cut by one tick, after the hasher had all the time it
// needs, so that one pass over the files waiting for their digests finds both.
class HashedFilesTest : public FaultDownloadTest {
protected:
    void SetUp() override {
        platform::SetTickCountSource([this] { return now.load(); });
        DownloadConfig config;
        config.stallTimeoutMs = 700;
        StartEngine(config);
        for (auto& held : servers) held = std::make_unique<FaultServer>();
    }
    void TearDown() override {
        FaultDownloadTest::TearDown();
        platform::SetTickCountSource(nullptr);
    }
    // Lets the held replies of every file of the batch end as stalled at once, each file's digest come, and
    // every file that is tried again start.
    void EndHeldReplies(int64_t batchBytes) {
        ASSERT_TRUE(WaitFor([&] { return DoneBytes() == batchBytes; }));
        std::this_thread::sleep_for(300ms);  // the hasher has every byte of both; it needs a few milliseconds
        now += 701;
        ASSERT_TRUE(WaitFor([&] { return DoneBytes() == 0; }));
        now += 4000;  // the longest pause before the next attempt
    }

    std::atomic<uint32_t> now{1000};
    // One server for each file, so that each held reply is cut by its own stall.
    std::array<std::unique_ptr<FaultServer>, 2> servers;
};

DownloadManager* cancelledEngine = nullptr;

// As the update states do: a file that fails ends the batch.
void CancelAllOnFailure(int tag, int code, const std::string& url, const std::string& message) {
    RecordFileDone(tag, code, url, message);
    if (code < 0) cancelledEngine->CancelAll(0);
}

TEST_F(HashedFilesTest, AFileThatNeverMatchesMayCancelTheFilesWaitingForTheirDigests) {
    const std::vector<std::pair<std::string, FaultServer*>> files = {{"one.pak", servers[0].get()},
                                                                     {"two.pak", servers[1].get()}};
    uint32_t seed = 40;
    for (const auto& [name, from] : files) {
        from->AddFile(name, MakeBytes(kLarge, seed++));
        from->Script(name, {}, Rule::AllThenHold());
    }
    const std::string expected = Md5OfBytes("other", 5);
    worker->Run([&](DownloadManager& m) {
        cancelledEngine = &m;
        for (const auto& [name, from] : files) {
            m.baseUrls = {from->BaseUrl()};
            m.DownloadFile(name, Local(name), expected, static_cast<int64_t>(kLarge), CancelAllOnFailure, RecordSpeed,
                           4);
        }
    });
    for (int attempt = 0; attempt < 3; ++attempt) EndHeldReplies(2 * static_cast<int64_t>(kLarge));
    ASSERT_TRUE(EngineRecorder::Get().WaitForFiles(1));
    bool idle = false;
    worker->Run([&](DownloadManager& m) { idle = !m.HasTransfers(); });
    EXPECT_TRUE(idle);
    const std::vector<FileResult> results = EngineRecorder::Get().Files();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, -4);
    EXPECT_EQ(results[0].message, "check md5 error");
    EXPECT_FALSE(std::filesystem::exists(Local(results[0].url)));
    for (const auto& [name, from] : files) EXPECT_EQ(from->RequestCount(name), 3) << name;
}

TEST_F(FaultDownloadTest, NoServerReportsAtOnce) {
    const FileResult result = Fetch("none.bin", "abc", {});
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, "DownloadFile URL is empty");
}

}  // namespace
}  // namespace test
