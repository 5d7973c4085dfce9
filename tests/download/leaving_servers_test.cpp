#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "download/download_manager.h"
#include "platform/clock.h"
#include "tests/download/engine_worker.h"
#include "tests/support/fault_server.h"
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

}  // namespace
}  // namespace test
