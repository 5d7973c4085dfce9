#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "download/download_manager.h"
#include "download/engine_messages.h"
#include "download/resume_file.h"
#include "tests/download/engine_worker.h"
#include "tests/support/child_process.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "util/json.h"
#include "util/md5.h"

namespace test {
namespace {

using namespace std::chrono_literals;

struct ServedFile {
    std::string name;
    std::string bytes;
    std::string Md5() const { return Md5OfBytes(bytes.data(), bytes.size()); }
};

int64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Holds the calling thread, and the threads it starts meanwhile, to the first core it may run on.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &saved_)) continue;
            CPU_SET(cpu, &one);
            break;
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof saved_, &saved_); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t saved_{};
};

// The engine on its worker against nginx over HTTPS with HTTP/2, the test certificate trusted through the CA
// file setting.
class NginxDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineRecorder::Get().Clear();
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }
    void TearDown() override {
        worker.reset();
        nginx.Stop();
    }
    void StartEngine(SpeedLimitSetting limit = SpeedLimitSetting{}) {
        manager.SetHooks(RecordingHooks(limit));
        DownloadConfig config;
        config.caFile = nginx.CaFile();
        config.stallTimeoutMs = 5000;
        worker = std::make_unique<EngineWorker>(manager, config);
        ASSERT_TRUE(worker->Start());
        worker->WaitStarted();
    }
    ServedFile Serve(const std::string& name, size_t size, uint32_t seed) {
        ServedFile file{name, MakeBytes(size, seed)};
        folder.Write("www/" + name, file.bytes);
        return file;
    }
    void Queue(const std::vector<ServedFile>& files, std::vector<std::string> servers) {
        worker->Run([&](DownloadManager& m) {
            m.baseUrls = std::move(servers);
            for (const ServedFile& file : files) {
                m.DownloadFile(file.name, Local(file.name), file.Md5(), static_cast<int64_t>(file.bytes.size()),
                               RecordFileDone, RecordSpeed, 4);
            }
        });
    }
    void ExpectAllInstalled(const std::vector<ServedFile>& files) {
        for (const ServedFile& file : files) {
            FileResult result;
            ASSERT_TRUE(EngineRecorder::Get().WaitForFile(file.name, result)) << file.name;
            EXPECT_EQ(result.code, 0) << file.name << ": " << result.message;
            EXPECT_TRUE(TempDir::Read(Local(file.name)) == file.bytes) << file.name;
            EXPECT_FALSE(std::filesystem::exists(Local(file.name) + ".cfg")) << file.name;
        }
    }
    std::string Local(const std::string& name) const { return folder / ("update/" + name); }
    int64_t DoneBytes() {
        int64_t done = 0;
        worker->Run([&](DownloadManager& m) { done = m.doneBytes; });
        return done;
    }

    TempDir folder;
    NginxServer nginx{folder.Path() / "nginx", folder.Path() / "www"};
    DownloadManager manager;
    std::unique_ptr<EngineWorker> worker;
};

TEST_F(NginxDownloadTest, SplitAndSmallFilesArriveWholeOverHttp2) {
    const std::vector<ServedFile> files = {Serve("big/game.pak", 2 * 33554432 + 4321, 1),
                                           Serve("a dir/b+c.txt", 100000, 2), Serve("one.bin", 33554432, 3)};
    StartEngine();
    Queue(files, {nginx.BaseUrl()});
    ExpectAllInstalled(files);
    std::vector<std::string> bigRanges;
    for (const NginxRequest& request : nginx.AccessLog()) {
        EXPECT_EQ(request.protocol, "HTTP/2.0") << request.uri;
        if (request.uri == "/big/game.pak") bigRanges.push_back(request.range);
    }
    std::sort(bigRanges.begin(), bigRanges.end());
    EXPECT_EQ(bigRanges,
              (std::vector<std::string>{"bytes=0-33554431", "bytes=33554432-67108863", "bytes=67108864-67113184"}));
}

TEST_F(NginxDownloadTest, FilesPast2GiBResumeAt64BitOffsets) {
    // A sparse 2 GiB file with a tail; the record says everything before the last chunk is in.
    const int64_t size = 64 * 33554432LL + 1000;
    const std::string tail = MakeBytes(1000, 13);
    const std::string served = folder / "www/huge.pak";
    folder.Write("www/huge.pak", "");
    std::filesystem::resize_file(served, static_cast<uintmax_t>(size - 1000));
    {
        std::ofstream out(served, std::ios::binary | std::ios::app);
        out << tail;
    }
    std::string md5;
    int64_t hashed = 0;
    ASSERT_TRUE(FileMd5(served, md5, hashed));
    folder.Write("update/huge.pak", "");
    std::filesystem::resize_file(Local("huge.pak"), static_cast<uintmax_t>(size - 1000));
    WriteResumeFile(Local("huge.pak"), md5, {{64, 64 * 33554432LL, size - 1}}, 5);
    StartEngine();
    worker->Run([&](DownloadManager& m) {
        m.baseUrls = {nginx.BaseUrl()};
        m.DownloadFile("huge.pak", Local("huge.pak"), md5, size, RecordFileDone, RecordSpeed, 4);
    });
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("huge.pak", result));
    EXPECT_EQ(result.code, 0) << result.message;
    const std::vector<NginxRequest> log = nginx.AccessLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range, "bytes=2147483648-2147484647");
    EXPECT_EQ(log[0].bytesSent, 1000);
    EXPECT_EQ(FileSize(Local("huge.pak")), size);
}

// The ranges of a large file share one connection; they must end in order, lowest first, or the file's MD5,
// built over its finished prefix, waits for the slowest one and then hashes the rest after the last byte.
TEST_F(NginxDownloadTest, RangesOfOneFileEndLowestFirstOverHttp2) {
    const int64_t size = 5 * DownloadManager::kChunkSize + DownloadManager::kChunkSize / 2;
    folder.Write("www/ordered.pak", "");
    std::filesystem::resize_file(folder / "www/ordered.pak", static_cast<uintmax_t>(size));
    std::string md5;
    int64_t hashed = 0;
    ASSERT_TRUE(FileMd5(folder / "www/ordered.pak", md5, hashed));
    StartEngine();
    worker->Run([&](DownloadManager& m) {
        m.baseUrls = {nginx.BaseUrl()};
        m.DownloadFile("ordered.pak", Local("ordered.pak"), md5, size, RecordFileDone, RecordSpeed, 4);
    });
    FileResult result;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("ordered.pak", result));
    EXPECT_EQ(result.code, 0) << result.message;
    std::vector<int64_t> ended;
    for (const NginxRequest& request : nginx.AccessLog()) {
        EXPECT_EQ(request.protocol, "HTTP/2.0");
        ended.push_back(std::stoll(request.range.substr(std::string("bytes=").size())));
    }
    std::vector<int64_t> ordered = ended;
    std::sort(ordered.begin(), ordered.end());
    ASSERT_EQ(ended.size(), 6u);
    EXPECT_EQ(ended, ordered);
}

// The MD5 of a large file grows over the bytes in the file, never over bytes only received: with the writer
// behind the receiving, a digest over bytes not yet written would fail the file and fetch it all again.
TEST_F(NginxDownloadTest, HashedPrefixStaysBehindTheWrittenBytes) {
    const std::vector<ServedFile> files = {Serve("hashed.pak", 2 * 33554432 + 5000000, 9)};
    const OneCore oneCore;
    StartEngine();
    Queue(files, {nginx.BaseUrl()});
    ExpectAllInstalled(files);
    std::vector<std::string> ranges;
    for (const NginxRequest& request : nginx.AccessLog()) ranges.push_back(request.range);
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges,
              (std::vector<std::string>{"bytes=0-33554431", "bytes=33554432-67108863", "bytes=67108864-72108863"}));
}

// A cancel while bytes pour in faster than the disk takes them: the record names only bytes that are in the
// file, nothing reaches the file after the cancel, and the next run completes the file from the record.
TEST_F(NginxDownloadTest, CancelMidFileRecordsOnlyWrittenBytes) {
    const std::vector<ServedFile> files = {Serve("pour.pak", 2 * 33554432 + 20000000, 8)};
    const std::string local = Local("pour.pak");
    const int64_t size = static_cast<int64_t>(files[0].bytes.size());
    // The engine's threads share one core, as on a busy machine, so the writer falls behind the receiving.
    const OneCore oneCore;
    StartEngine();
    Queue(files, {nginx.BaseUrl()});
    bool cancelled = false;
    ASSERT_TRUE(WaitFor([&] {
        worker->Run([&](DownloadManager& m) {
            if (m.doneBytes < 24 << 20) return;
            m.CancelAll(0);
            cancelled = true;
        });
        return cancelled;
    }));
    const std::string atCancel = TempDir::Read(local);
    std::vector<ResumeChunk> saved;
    ASSERT_TRUE(ReadResumeFile(local, files[0].Md5(), size, saved));
    ASSERT_EQ(saved.size(), 3u);
    for (const ResumeChunk& chunk : saved) {
        const int64_t start = chunk.index * DownloadManager::kChunkSize;
        if (chunk.begin == start) continue;
        ASSERT_GE(static_cast<int64_t>(atCancel.size()), chunk.begin);
        EXPECT_TRUE(atCancel.compare(static_cast<size_t>(start), static_cast<size_t>(chunk.begin - start),
                                     files[0].bytes, static_cast<size_t>(start),
                                     static_cast<size_t>(chunk.begin - start)) == 0)
            << "chunk " << chunk.index << " claims bytes up to " << chunk.begin;
    }
    for (int i = 0; i < 20; ++i) worker->Run([](DownloadManager&) {});
    EXPECT_TRUE(TempDir::Read(local) == atCancel);
    Queue(files, {nginx.BaseUrl()});
    ExpectAllInstalled(files);
}

TEST_F(NginxDownloadTest, OneHostDownEveryFileComesFromTheOther) {
    const std::vector<ServedFile> files = {Serve("x/1.bin", 400000, 4), Serve("x/2.bin", 40000000, 5),
                                           Serve("x/3.bin", 1, 6)};
    StartEngine();
    Queue(files, {"https://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", nginx.BaseUrl()});
    ExpectAllInstalled(files);
}

TEST_F(NginxDownloadTest, PausedTransfersReceiveNothingAndFinishAfterResume) {
    const std::vector<ServedFile> files = {Serve("slow.bin", 2000000, 7)};
    StartEngine({true, 2000});  // 408000 bytes per second for one transfer
    Queue(files, {nginx.BaseUrl()});
    ASSERT_TRUE(WaitFor([&] { return FileSize(Local("slow.bin")) > 200000; }));
    worker->Run([](DownloadManager& m) { m.TogglePause(); });
    // The pause took effect in that task: its message is out and no byte is written after it.
    const std::vector<PostedMessage> untilPause = EngineRecorder::Get().Messages();
    EXPECT_TRUE(std::any_of(untilPause.begin(), untilPause.end(), [](const PostedMessage& message) {
        return message.message == MSG_DOWNLOAD_PAUSED && message.lParam == 1;
    }));
    const int64_t atPause = FileSize(Local("slow.bin"));
    const size_t messagesAtPause = EngineRecorder::Get().Messages().size();
    // A stretch of paused time in which a limited transfer would be let go again many times over.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(FileSize(Local("slow.bin")), atPause);
    EXPECT_EQ(EngineRecorder::Get().Messages().size(), messagesAtPause);
    EXPECT_TRUE(EngineRecorder::Get().Files().empty());
    worker->Run([](DownloadManager& m) { m.TogglePause(); });
    ExpectAllInstalled(files);
    std::vector<int64_t> pausedFlags;
    for (const PostedMessage& message : EngineRecorder::Get().Messages()) {
        if (message.message == MSG_DOWNLOAD_PAUSED) pausedFlags.push_back(message.lParam);
    }
    EXPECT_EQ(pausedFlags, (std::vector<int64_t>{1, 0}));
}

TEST_F(NginxDownloadTest, SpeedLimitHoldsEachTransferToItsShare) {
    const int64_t limitKb = 500;
    const std::vector<ServedFile> files = {Serve("l/1.bin", 700000, 8), Serve("l/2.bin", 700000, 9)};
    StartEngine({true, limitKb});
    Queue(files, {nginx.BaseUrl()});
    const double expected = 2.0 * static_cast<double>(limitKb) * 204.0;  // two transfers, each speed x 204
    // Past the first bytes and half a second's worth more at the limit: the transfers run at their steady rate.
    ASSERT_TRUE(WaitFor([&] { return DoneBytes() > 100000 + static_cast<int64_t>(expected / 2); }));
    const auto start = std::chrono::steady_clock::now();
    const int64_t before = DoneBytes();
    // The stretch the rate is measured over.
    std::this_thread::sleep_for(4s);
    const int64_t after = DoneBytes();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double measured = static_cast<double>(after - before) / seconds;
    // Never over the limit (15 % for the limiter's step); a loaded machine may fall short of it, a stalled
    // limiter falls below half.
    EXPECT_LE(measured, expected * 1.15);
    EXPECT_GE(measured, expected * 0.5);
    ExpectAllInstalled(files);
}

TEST_F(NginxDownloadTest, RequestsFollowNoRedirectFromHttpsToHttp) {
    const ServedFile gate = Serve("gate.json", 3000, 10);
    NginxServer plain{folder.Path() / "unused", folder.Path() / "www"};
    nginx.Stop();
    nginx.SetExtraConfig(
        "location = /to-http { return 302 http://127.0.0.1:9/gate.json; }\n"
        "location = /to-https { return 302 /gate.json; }\n");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    StartEngine();
    struct Reply {
        int code = 99;
        std::string data;
        std::string error;
    };
    static Reply reply;
    auto onDone = [](int, int code, const std::string&, const char* data, int size, const std::string& text) {
        reply = {code, std::string(data ? data : "", static_cast<size_t>(size)), text};
    };
    worker->Run([&](DownloadManager& m) {
        m.baseUrls = {nginx.BaseUrl()};
        m.DownloadMemory("to-https", "", onDone, 2);
    });
    EXPECT_EQ(reply.code, 0);
    EXPECT_TRUE(reply.data == gate.bytes);
    worker->Run([&](DownloadManager& m) { m.DownloadMemory("to-http", "", onDone, 2); });
    EXPECT_EQ(reply.code, -2);
    EXPECT_TRUE(reply.data.empty());
}

// The engine in a process of its own (download_fetch), so it can be killed or limited.
class FetchProcessTest : public NginxDownloadTest {
protected:
    std::vector<std::string> FetchArgs(const std::vector<ServedFile>& files) const {
        std::vector<std::string> args = {LAUNCHER_BINARY_DIR "/tests/download/download_fetch",
                                         "--ca",
                                         nginx.CaFile(),
                                         "--base",
                                         nginx.BaseUrl(),
                                         "--out",
                                         folder / "update"};
        for (const ServedFile& file : files) {
            args.push_back("--file");
            args.push_back(file.name + ":" + file.Md5() + ":" + std::to_string(file.bytes.size()));
        }
        return args;
    }
};

TEST_F(FetchProcessTest, KilledMidDownloadFetchesOnlyTheMissingRangesAfterRestart) {
    const std::vector<ServedFile> files = {Serve("pak/data.pak", 2 * 33554432 + 3000000, 11)};
    const std::string local = Local("pak/data.pak");
    std::vector<std::string> limited = FetchArgs(files);
    limited.insert(limited.end(), {"--limit", "5000"});
    {
        ChildProcess first;
        ASSERT_TRUE(first.Start(limited, folder / "first.log"));
        // Wait until every chunk has saved progress, then kill the process without warning.
        ASSERT_TRUE(WaitFor([&] {
            Json::Value record;
            std::string errors;
            if (!ParseJson(TempDir::Read(local + ".cfg"), record, errors)) return false;
            int progressed = 0;
            for (const Json::Value& chunk : record["infoList"]) {
                progressed += chunk["begin"].asInt64() > chunk["index"].asInt64() * 33554432 + 300000 ? 1 : 0;
            }
            return progressed == 3;
        })) << TempDir::Read(folder / "first.log")
            << TempDir::Read(local + ".cfg");
        first.Signal(SIGKILL);
        EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    }
    std::vector<ResumeChunk> saved;
    ASSERT_TRUE(ReadResumeFile(local, files[0].Md5(), static_cast<int64_t>(files[0].bytes.size()), saved));
    ASSERT_EQ(saved.size(), 3u);
    int64_t missing = 0;
    std::vector<std::string> expectedRanges;
    for (const ResumeChunk& chunk : saved) {
        missing += chunk.end - chunk.begin + 1;
        expectedRanges.push_back("bytes=" + std::to_string(chunk.begin) + "-" + std::to_string(chunk.end));
    }
    const size_t firstRunRequests = nginx.AccessLog().size();
    EXPECT_EQ(RunProgram(FetchArgs(files), folder / "second.log"), 0) << TempDir::Read(folder / "second.log");
    EXPECT_TRUE(TempDir::Read(local) == files[0].bytes);
    EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
    const std::vector<NginxRequest> log = nginx.AccessLog();
    std::vector<std::string> secondRanges;
    int64_t sent = 0;
    for (size_t i = firstRunRequests; i < log.size(); ++i) {
        secondRanges.push_back(log[i].range);
        sent += log[i].bytesSent;
    }
    std::sort(secondRanges.begin(), secondRanges.end());
    std::sort(expectedRanges.begin(), expectedRanges.end());
    EXPECT_EQ(secondRanges, expectedRanges);
    EXPECT_EQ(sent, missing);
}

// A full disk met anywhere in a file, the last byte of a file or a later chunk included, fails the file with
// the write's error, whenever the error comes to light.
TEST_F(FetchProcessTest, FullDiskEndsTheFileWithAWriteError) {
    const struct {
        size_t size;
        int64_t fileLimit;
    } cases[] = {{3000000, 1000000}, {3000000, 2999999}, {33554432 + 500000, 33554432}};
    for (const auto& c : cases) {
        const std::vector<ServedFile> files = {Serve("huge.bin", c.size, 12)};
        std::filesystem::remove(Local("huge.bin"));
        std::filesystem::remove(Local("huge.bin") + ".cfg");
        std::vector<std::string> args = FetchArgs(files);
        args.insert(args.end(), {"--fsize", std::to_string(c.fileLimit)});
        const std::string log = folder / ("fetch-" + std::to_string(c.fileLimit) + ".log");
        EXPECT_EQ(RunProgram(args, log), 1);
        const std::string output = TempDir::Read(log);
        EXPECT_EQ(output, "done -2 huge.bin write:(" + Local("huge.bin") + ") failed,errno:27\n") << c.fileLimit;
        EXPECT_LE(FileSize(Local("huge.bin")), c.fileLimit);
    }
}

}  // namespace
}  // namespace test
