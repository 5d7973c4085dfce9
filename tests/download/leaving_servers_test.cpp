#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_manager.h"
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

const std::string kName = "data/file.bin";

// A first server that answers every reply of a file by its script, a sound one listed second, and the engine
// on the test's clock: each real millisecond moves it on by ten, so that the windows and pauses of many
// seconds pass quickly and the counts do not depend on how busy the machine is.
class LeavingServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetTickCountSource([this] { return now.load(); });
    }
    void TearDown() override {
        worker.reset();
        platform::SetTickCountSource(nullptr);
        PrintCounts();
    }
    void Start(const DownloadConfig& config = DownloadConfig{}) {
        EngineRecorder::Get().Clear();
        manager.SetHooks(RecordingHooks());
        worker = std::make_unique<EngineWorker>(manager, config);
        ASSERT_TRUE(worker->Start());
        worker->WaitStarted();
    }
    // Serves the file from both servers, the first by the rule; queues it from both.
    void Queue(const std::string& bytes, Rule firstServerRule) {
        first.AddFile(kName, bytes);
        first.Script(kName, {}, firstServerRule);
        sound.AddFile(kName, bytes);
        worker->Run([&](DownloadManager& m) {
            m.baseUrls = {first.BaseUrl(), sound.BaseUrl()};
            m.DownloadFile(kName, Local(), Md5OfBytes(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()),
                           RecordFileDone, RecordSpeed, 4);
        });
        startedAt = now;
    }
    // Moves the clock on until the condition holds; false when limitMs of the clock passed first.
    bool AdvanceUntil(const std::function<bool()>& condition, uint32_t limitMs) {
        while (!condition()) {
            NoteWhetherLeft();
            if (Elapsed() > limitMs) return false;
            now += 10;
            std::this_thread::sleep_for(1ms);
        }
        NoteWhetherLeft();
        return true;
    }
    void NoteWhetherLeft() {
        if (!leftAt && sound.RequestCount(kName) > 0) leftAt = Elapsed();
    }
    // One line per case, so that engines can be compared by their counts.
    void PrintCounts() {
        std::cout << "[counts] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
                  << first.RequestCount(kName) << " requests to the first server, " << sound.RequestCount(kName)
                  << " to the sound one, the first left "
                  << (leftAt ? "after " + std::to_string(*leftAt) + " ms of the clock" : "never") << std::endl;
    }
    bool Reported() {
        for (const FileResult& file : EngineRecorder::Get().Files()) {
            if (file.url == kName) return true;
        }
        return false;
    }
    // The file came whole, every byte the first server did not send from the sound one.
    void ExpectWholeFromTheSoundServer(const std::string& bytes) {
        ASSERT_TRUE(AdvanceUntil([this] { return Reported(); }, 300000));
        const FileResult result = EngineRecorder::Get().Files().front();
        EXPECT_EQ(result.code, 0) << result.message;
        EXPECT_TRUE(TempDir::Read(Local()) == bytes);
        EXPECT_GE(first.SentBytes(kName) + sound.SentBytes(kName), static_cast<int64_t>(bytes.size()));
        EXPECT_GE(sound.RequestCount(kName), 1);
    }
    uint32_t Elapsed() const { return now - startedAt; }
    std::string Local() const { return folder / ("update/" + kName); }

    std::atomic<uint32_t> now{1000};
    uint32_t startedAt = 1000;
    std::optional<uint32_t> leftAt;
    TempDir folder;
    FaultServer first;
    FaultServer sound;
    DownloadManager manager;
    std::unique_ptr<EngineWorker> worker;
};

// Every range is answered honestly, one byte at a time: the parts together run far below the speed floor, so
// the server is left after three windows of it, and short parts back to back are not asked for at once.
TEST_F(LeavingServersTest, AServerAnsweringInOneBytePartsIsLeftAndNotHammered) {
    Start();
    const std::string bytes = MakeBytes(200000, 51);
    Queue(bytes, Rule::PartsOf(1));
    ASSERT_TRUE(AdvanceUntil([this] { return sound.RequestCount(kName) > 0; }, 200000))
        << first.RequestCount(kName) << " requests to the first server, " << first.SentBytes(kName) << " bytes";
    const uint32_t leftAfter = Elapsed();
    const int asked = first.RequestCount(kName);
    // Three windows of the floor, 30 s each, and the pauses after the attempts they fail.
    EXPECT_LE(leftAfter, 100000u);
    EXPECT_LE(asked, 20 * static_cast<int>(leftAfter / 1000)) << "in " << leftAfter << " ms";
    ExpectWholeFromTheSoundServer(bytes);
    EXPECT_EQ(first.RequestCount(kName), asked);
}

// Every 206 says its range ends before it starts while sending 4096 bytes: no part of the asked range.
TEST_F(LeavingServersTest, AServerWhoseRangesEndBeforeTheyStartIsLeftAfterItsAttempts) {
    Start();
    const std::string bytes = MakeBytes(200000, 52);
    Queue(bytes, Rule::EndBeforeStart(4096));
    ExpectWholeFromTheSoundServer(bytes);
    EXPECT_EQ(first.RequestCount(kName), 3);
}

TEST_F(LeavingServersTest, AServerThatStallsAfter400KilobytesOfEveryReplyIsLeftAfterItsAttempts) {
    DownloadConfig config;
    config.stallTimeoutMs = 5000;
    Start(config);
    const std::string bytes = MakeBytes(3 * 1024 * 1024, 53);
    Queue(bytes, Rule::StallAfter(400000, 24 * 3600 * 1000));
    ExpectWholeFromTheSoundServer(bytes);
    EXPECT_LE(first.RequestCount(kName), 6);
}

TEST_F(LeavingServersTest, AServerThatResetsAfter400000BytesOfEveryReplyIsLeftAfterItsAttempts) {
    Start();
    const std::string bytes = MakeBytes(3 * 1024 * 1024, 54);
    Queue(bytes, Rule::Drop(400000));
    ExpectWholeFromTheSoundServer(bytes);
    EXPECT_EQ(first.RequestCount(kName), 3);
}

TEST_F(LeavingServersTest, AnHonestServerAnsweringIn512KibibytePartsCompletesByItself) {
    Start();
    const std::string bytes = MakeBytes(3 * 1024 * 1024, 55);
    Queue(bytes, Rule::PartsOf(512 * 1024));
    ASSERT_TRUE(AdvanceUntil([this] { return Reported(); }, 300000));
    const FileResult result = EngineRecorder::Get().Files().front();
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(TempDir::Read(Local()) == bytes);
    EXPECT_EQ(first.RequestCount(kName), 6);
    EXPECT_EQ(sound.RequestCount(kName), 0);
}

// A batch of many files from a list of servers of which the first ones fail, on the test's clock as above: what
// one file's task learns of a server holds for the files after it.
class ManyFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetTickCountSource([this] { return now.load(); });
    }
    void TearDown() override {
        worker.reset();
        platform::SetTickCountSource(nullptr);
    }
    void Start() {
        EngineRecorder::Get().Clear();
        manager.SetHooks(RecordingHooks());
        worker = std::make_unique<EngineWorker>(manager, DownloadConfig{});
        ASSERT_TRUE(worker->Start());
        worker->WaitStarted();
    }
    // Files first..first+count-1, served by each of the given servers; queued in one batch from the list.
    void Queue(int first, int count, const std::vector<FaultServer*>& serving, std::vector<std::string> servers,
               size_t bytes = 20000) {
        worker->Run([&](DownloadManager& m) {
            m.baseUrls = servers;
            for (int i = first; i < first + count; ++i) {
                const std::string content = MakeBytes(bytes, static_cast<uint32_t>(i));
                for (FaultServer* server : serving) server->AddFile(Name(i), content);
                m.DownloadFile(Name(i), Local(i), Md5OfBytes(content.data(), content.size()),
                               static_cast<int64_t>(content.size()), RecordFileDone, RecordSpeed, 4);
            }
        });
    }
    // Moves the clock on until `count` files are reported; false when limitMs of the clock passed first.
    bool AdvanceUntilReported(size_t count, uint32_t limitMs) {
        const uint32_t start = now;
        while (EngineRecorder::Get().Files().size() < count) {
            if (now - start > limitMs) return false;
            now += 10;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Every reported file came whole.
    void ExpectAllWhole(int count, size_t bytes = 20000) {
        const std::vector<FileResult> files = EngineRecorder::Get().Files();
        ASSERT_EQ(files.size(), static_cast<size_t>(count));
        for (const FileResult& file : files) EXPECT_EQ(file.code, 0) << file.url << ": " << file.message;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(TempDir::Read(Local(i)) == MakeBytes(bytes, static_cast<uint32_t>(i))) << Name(i);
        }
    }
    static int Requests(const FaultServer& server) { return static_cast<int>(server.Requests().size()); }
    static std::string Name(int i) { return "data/f" + std::to_string(i) + ".bin"; }
    std::string Local(int i) const { return folder / ("update/" + Name(i)); }

    std::atomic<uint32_t> now{1000};
    TempDir folder;
    DownloadManager manager;
    std::unique_ptr<EngineWorker> worker;
};

constexpr uint32_t kStallMs = 60000;  // the engine's stall limit

// The silent server is met by the first transfers, which wait out one stall limit together; every later file
// goes to the sound server at once.
TEST_F(ManyFilesTest, ASilentFirstServerCostsOneRoundOfTimeOutsNotOnePerFile) {
    constexpr int kFiles = 200;
    Start();
    SilentServer silent;
    FaultServer sound;
    const uint32_t started = now;
    Queue(0, kFiles, {&sound}, {silent.BaseUrl(), sound.BaseUrl()});
    ASSERT_TRUE(AdvanceUntilReported(kFiles, 20 * kStallMs)) << silent.Accepted() << " requests to the silent server";
    const uint32_t elapsed = now - started;
    std::cout << "[counts] " << kFiles << " files in " << elapsed << " ms of the clock, " << silent.Accepted()
              << " requests to the silent server, " << Requests(sound) << " to the sound one" << std::endl;
    ExpectAllWhole(kFiles);
    EXPECT_LE(silent.Accepted(), DownloadManager::kMaxRunningTasks + 2);
}

// The same with a first server that sends the head of every reply and then nothing: the first transfers are cut
// as stalled together, which leaves it.
TEST_F(ManyFilesTest, AServerThatStallsAfterItsHeadersIsLeftByTheFirstRound) {
    constexpr int kFiles = 20;
    Start();
    FaultServer stalling;
    FaultServer sound;
    for (int i = 0; i < kFiles; ++i) stalling.Script(Name(i), {}, Rule::StallAfter(0, 24 * 3600 * 1000));
    const uint32_t started = now;
    Queue(0, kFiles, {&stalling, &sound}, {stalling.BaseUrl(), sound.BaseUrl()});
    ASSERT_TRUE(AdvanceUntilReported(kFiles, 20 * kStallMs)) << Requests(stalling) << " requests to the first server";
    const uint32_t elapsed = now - started;
    std::cout << "[counts] " << kFiles << " files in " << elapsed << " ms of the clock, " << Requests(stalling)
              << " requests to the stalling server, " << Requests(sound) << " to the sound one" << std::endl;
    ExpectAllWhole(kFiles);
    EXPECT_LE(Requests(stalling), DownloadManager::kMaxRunningTasks + 2);
}

// Half of the batch while the first server holds every request unanswered, then the second half once it
// answers again: after its while has passed, it is tried again and serves the later files.
TEST_F(ManyFilesTest, AFirstServerThatComesBackServesTheLaterFiles) {
    constexpr int kHalf = 100;
    Start();
    FaultServer first;
    FaultServer sound;
    first.HoldReplies(true);
    Queue(0, kHalf, {&first, &sound}, {first.BaseUrl(), sound.BaseUrl()});
    ASSERT_TRUE(AdvanceUntilReported(kHalf, 20 * kStallMs)) << Requests(first) << " requests to the first server";
    const int heldRequests = Requests(first);
    EXPECT_LE(heldRequests, DownloadManager::kMaxRunningTasks + 2);
    first.HoldReplies(false);
    now += ServerRecords::kLongestLeaveMs;
    const int soundBefore = Requests(sound);
    Queue(kHalf, kHalf, {&first, &sound}, {first.BaseUrl(), sound.BaseUrl()});
    ASSERT_TRUE(AdvanceUntilReported(2 * kHalf, 20 * kStallMs));
    const int fromFirst = Requests(first) - heldRequests;
    std::cout << "[counts] " << heldRequests << " held requests to the first server, then " << fromFirst
              << " answered; " << Requests(sound) - soundBefore << " of the later files from the sound one"
              << std::endl;
    ExpectAllWhole(2 * kHalf);
    // While it is tried again by one transfer, the others go on from the sound server.
    EXPECT_GE(fromFirst, kHalf * 3 / 4);
}

// A server that serves one reply at a time and answers 503 to the others, with and without Retry-After: the
// busy replies cost no attempt and the engine narrows to one transfer there.
TEST_F(ManyFilesTest, AServerAllowingOneReplyAtATimeServesTheWholeBatch) {
    constexpr int kFiles = 20;
    constexpr size_t kBytes = 40000;
    for (const int retryAfter : {-1, 1}) {
        Start();
        FaultServer only;
        only.AllowAtOnce(1, retryAfter);
        for (int i = 0; i < kFiles; ++i) only.Script(Name(i), {}, Rule::SlowAt(2000000));
        Queue(0, kFiles, {&only}, {only.BaseUrl()}, kBytes);
        ASSERT_TRUE(AdvanceUntilReported(kFiles, 20 * kStallMs));
        std::cout << "[counts] Retry-After " << retryAfter << ": " << Requests(only) << " requests, "
                  << only.BusyReplies() << " answered busy" << std::endl;
        ExpectAllWhole(kFiles, kBytes);
        EXPECT_GT(only.BusyReplies(), 0) << "the batch never met the limit";
        worker.reset();
        for (int i = 0; i < kFiles; ++i) std::filesystem::remove(Local(i));
    }
}

// A server that answers 503 to every request is busy only while it serves others: alone it fails, and it is left
// for the sound one.
TEST_F(ManyFilesTest, AServerAnsweringBusyToEverythingIsStillLeft) {
    constexpr int kFiles = 20;
    Start();
    FaultServer busy;
    FaultServer sound;
    for (int i = 0; i < kFiles; ++i) busy.Script(Name(i), {}, Rule::Error(503));
    Queue(0, kFiles, {&busy, &sound}, {busy.BaseUrl(), sound.BaseUrl()});
    ASSERT_TRUE(AdvanceUntilReported(kFiles, 20 * kStallMs));
    std::cout << "[counts] " << Requests(busy) << " requests answered 503, " << Requests(sound)
              << " to the sound server" << std::endl;
    ExpectAllWhole(kFiles);
    EXPECT_EQ(Requests(sound), kFiles);
    EXPECT_LE(Requests(busy), 2 * DownloadManager::kMaxRunningTasks + 3);
}

// 49 servers that refuse connections, answer 404 or stay silent, and a sound one last.
TEST_F(ManyFilesTest, FiftyServersOfWhichOnlyTheLastIsSound) {
    constexpr int kFiles = 20;
    Start();
    std::vector<std::unique_ptr<FaultServer>> failing;
    SilentServer silent;
    FaultServer sound;
    std::vector<std::string> servers;
    for (int i = 0; i < 49; ++i) {
        if (i == 20) {
            servers.push_back(silent.BaseUrl());
        } else if (i % 6 == 1) {
            failing.push_back(std::make_unique<FaultServer>());
            servers.push_back(failing.back()->BaseUrl());
        } else {
            servers.push_back("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/");
        }
    }
    servers.push_back(sound.BaseUrl());
    const uint32_t started = now;
    Queue(0, kFiles, {&sound}, servers);
    ASSERT_TRUE(AdvanceUntilReported(kFiles, 60 * kStallMs));
    const uint32_t elapsed = now - started;
    int errors = 0;
    for (const auto& server : failing) errors += Requests(*server);
    std::cout << "[counts] " << kFiles << " files through 49 failing servers in " << elapsed << " ms of the clock, "
              << errors << " requests to the error servers, " << silent.Accepted() << " to the silent one"
              << std::endl;
    ExpectAllWhole(kFiles);
    EXPECT_EQ(Requests(sound), kFiles);
    // Each failing server is left after its few attempts, whatever the number of files.
    EXPECT_LE(errors, static_cast<int>((3 + DownloadManager::kMaxRunningTasks) * failing.size()));
    EXPECT_LE(silent.Accepted(), DownloadManager::kMaxRunningTasks + 2);
}

}  // namespace
}  // namespace test
