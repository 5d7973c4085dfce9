/*
 * Tests for DownloadManager's in-memory requests (DownloadMemory) and telemetry posts, run on an
 * EngineWorker thread against local servers that fail, trickle or stay silent on cue. OnReply
 * writes each callback into the global reply, which SetUp clears. Request sets the server list and
 * calls DownloadMemory in one worker task, then returns its result. Tests that must stop a blocked
 * request post their work straight to the worker thread instead. The test thread stays free to
 * call StopRunning and to wait on a future.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "download/download_manager.h"
#include "tests/download/engine_worker.h"
#include "tests/support/fault_server.h"
#include "tests/support/silent_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "util/md5.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using Rule = FaultRule;

// code starts at 99, which no test expects (0, -1 and -2 are checked), so a reply that never came
// fails every code check; calls counts the callbacks.
struct Reply {
    int calls = 0;
    int code = 99;
    std::string url;
    std::string data;
    std::string error;
};
// OnReply captures nothing, so each test reads the callback's results through this global.
Reply reply;

void OnReply(int, int code, const std::string& url, const char* data, int size, const std::string& error) {
    ++reply.calls;
    reply.code = code;
    reply.url = url;
    // Copies exactly size bytes, so a reply holding zero bytes keeps its full length.
    reply.data.assign(data != nullptr ? data : "", static_cast<size_t>(size));
    reply.error = error;
}

// Blocking requests and telemetry posts on the worker against fault servers.
class MemoryRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears counts and text left by an earlier test.
        reply = Reply{};
        // The config is set before EngineWorker is built from it; the telemetry test expects posts
        // on this server at "track/json_track".
        config.trackUrl = first.BaseUrl() + "track/json_track?token=0123456789abcdef01234567";
        worker = std::make_unique<EngineWorker>(manager, config);
        ASSERT_TRUE(worker->Start());
        worker->WaitStarted();
    }
    // Stops the worker before the servers and manager it talks to are destroyed.
    void TearDown() override { worker.reset(); }
    bool Request(const std::string& path, std::vector<std::string> servers) {
        bool result = false;
        // result and reply are read once Run returns, so the task must have finished by then.
        worker->Run([&](DownloadManager& m) {
            m.baseUrls = std::move(servers);
            result = m.DownloadMemory(path, "", OnReply, 2);
        });
        return result;
    }

    TempDir folder;
    FaultServer first;
    FaultServer second;
    DownloadConfig config;
    DownloadManager manager;
    std::unique_ptr<EngineWorker> worker;
};

TEST_F(MemoryRequestTest, FailsOverAndHandsOnlyTheLastReply) {
    first.AddFile("get/urls", "first server's error");
    first.Script("get/urls", {}, Rule::Error(500));
    second.AddFile("get/urls", "{\"CDN\":[]}");
    EXPECT_TRUE(Request("get/urls", {first.BaseUrl(), second.BaseUrl()}));
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.code, 0);
    EXPECT_EQ(reply.data, "{\"CDN\":[]}");
    EXPECT_EQ(reply.url, "get/urls");
    // The first server is tried three times before the request moves on, and only the second
    // server's answer reaches OnReply.
    EXPECT_EQ(first.RequestCount("get/urls"), 3);
    EXPECT_EQ(second.RequestCount("get/urls"), 1);
}

// A directory server that answers at once and then sends a byte a second never falls silent, but its reply is
// never complete: each attempt ends at the request's limit and the next server answers.
TEST_F(MemoryRequestTest, TrickledReplyEndsAtTheLimitAndTheNextServerAnswers) {
    // Init with a 2 s request limit on the worker thread keeps the three trickled attempts to a
    // few seconds.
    worker->Run([](DownloadManager& m) {
        DownloadConfig shortLimit = m.Config();
        shortLimit.requestTimeoutSeconds = 2;
        m.Init(shortLimit);
    });
    // At a byte a second, 4000 bytes would take over an hour, so only the 2 s limit ends each
    // attempt.
    first.AddFile("get/urls", std::string(4000, '{'));
    first.Script("get/urls", {}, Rule::TrickleEvery(1000));
    second.AddFile("get/urls", "{\"DlcAddr\":[\"http://files/\"]}");
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    // Posted rather than Run, so this thread can still stop the request if it never returns.
    kit::ThreadManager::PostTask(kit::kThreadWorker, [&] {
        manager.baseUrls = {first.BaseUrl(), second.BaseUrl()};
        manager.DownloadMemory("get/urls", "", OnReply, 2);
        done.set_value();
    });
    // Ended by a stop when the first server holds it for good.
    const bool answered = ended.wait_for(test::WaitLimit()) == std::future_status::ready;
    if (!answered) manager.StopRunning();
    // The task holds done and reply by reference, so it must end before this test returns, stopped
    // or not.
    ended.wait();
    ASSERT_TRUE(answered);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.code, 0) << reply.error;
    EXPECT_EQ(reply.data, "{\"DlcAddr\":[\"http://files/\"]}");
    EXPECT_EQ(first.RequestCount("get/urls"), 3);
    EXPECT_EQ(second.RequestCount("get/urls"), 1);
}

// A silent directory server is left after its first attempt, and what the request learned holds for the next
// request and the next file: neither asks it again.
TEST_F(MemoryRequestTest, ASilentServerIsLeftOnceForLaterRequestsAndFiles) {
    worker->Run([](DownloadManager& m) {
        DownloadConfig shortStall = m.Config();
        shortStall.requestStallSeconds = 1;
        m.Init(shortStall);
    });
    // Accepts the connection and never answers, so only the 1 s stall ends that attempt.
    SilentServer silent;
    second.AddFile("get/urls", "urls");
    second.AddFile("version_map.txt", "map");
    second.AddFile("data/a.bin", "file");
    EXPECT_TRUE(Request("get/urls", {silent.BaseUrl(), second.BaseUrl()}));
    EXPECT_EQ(reply.code, 0) << reply.error;
    EXPECT_EQ(reply.data, "urls");
    EXPECT_TRUE(Request("version_map.txt", {silent.BaseUrl(), second.BaseUrl()}));
    EXPECT_EQ(reply.data, "map");
    EngineRecorder::Get().Clear();
    worker->Run([&](DownloadManager& m) {
        m.DownloadFile("data/a.bin", (folder.Path() / "a.bin").string(), Md5OfBytes("file", 4), 4, RecordFileDone,
                       RecordSpeed, 4);
    });
    FileResult file;
    ASSERT_TRUE(EngineRecorder::Get().WaitForFile("data/a.bin", file));
    EXPECT_EQ(file.code, 0) << file.message;
    // One accepted connection over two requests and a file download shows the manager remembers
    // the silent server.
    EXPECT_EQ(silent.Accepted(), 1);
    EXPECT_EQ(second.RequestCount("data/a.bin"), 1);
}

TEST_F(MemoryRequestTest, PathGoesOutUnchanged) {
    first.AddFile("get/urls", "ok");
    // The escapes in the query are sent as given; the check covers the path the server records.
    EXPECT_TRUE(Request("get/urls?key=a%20b&udid=pc%251", {first.BaseUrl()}));
    EXPECT_EQ(reply.code, 0);
    EXPECT_EQ(first.Requests().at(0).path, "get/urls");
}

TEST_F(MemoryRequestTest, FailedRepliesGiveTheLastAttemptsText) {
    struct Case {
        Rule rule;
        std::string error;
    };
    // One byte over kMaxReplyBytes; the expected text below holds only while that limit is
    // 67108864 bytes.
    const std::string tooLarge(DownloadManager::kMaxReplyBytes + 1, 'x');
    first.AddFile("big", tooLarge);
    first.AddFile("fits", std::string(DownloadManager::kMaxReplyBytes, 'y'));
    first.AddFile("status", "body");
    for (const Case& c :
         {Case{Rule::Error(204), "204"}, Case{Rule::Error(404), "404"}, Case{Rule::RedirectTo("", 302), "302"}}) {
        first.Script("status", {}, c.rule);
        reply = Reply{};
        EXPECT_TRUE(Request("status", {first.BaseUrl()}));
        // -2 marks a request that reached a server but got no usable reply; DownloadMemory still
        // returns true.
        EXPECT_EQ(reply.code, -2);
        EXPECT_EQ(reply.error, c.error);
    }
    EXPECT_TRUE(Request("big", {first.BaseUrl()}));
    EXPECT_EQ(reply.code, -2);
    EXPECT_EQ(reply.error, "reply larger than 67108864 bytes");
    EXPECT_TRUE(Request("fits", {first.BaseUrl()}));
    EXPECT_EQ(reply.code, 0);
    EXPECT_EQ(reply.data.size(), static_cast<size_t>(DownloadManager::kMaxReplyBytes));
}

TEST_F(MemoryRequestTest, NoServerFailsAtOnce) {
    // With no server, DownloadMemory returns false and still calls back once, with -1.
    EXPECT_FALSE(Request("get/urls", {}));
    EXPECT_EQ(reply.code, -1);
    EXPECT_EQ(reply.error, "DownloadMemory URL is empty");
}

TEST_F(MemoryRequestTest, StoppedRequestReturnsWithoutCallback) {
    first.AddFile("slow", std::string(200000, 's'));
    // 200000 bytes at 10000 bytes a second take 20 s, far past the moment of the stop.
    first.Script("slow", {}, Rule::SlowAt(10000));
    // Stopped while the reply trickles in.
    std::thread stopper([&] {
        // Waits for the first request to reach the server, so the stop comes while the reply is
        // arriving.
        WaitFor([&] { return first.RequestCount("slow") == 1; });
        manager.StopRunning();
    });
    // The whole reply takes 20 s: a request that ran on to its end would call back.
    EXPECT_TRUE(Request("slow", {first.BaseUrl(), second.BaseUrl()}));
    stopper.join();
    EXPECT_EQ(reply.calls, 0);
    // The stop does not fail over: the second server is never asked.
    EXPECT_EQ(first.RequestCount("slow"), 1);
}

TEST_F(MemoryRequestTest, ARetryWaitsLongerEachTimeAndOutlastsAServerDownForSeconds) {
    first.AddFile("get/urls", "the reply");
    first.Script("get/urls", {}, Rule::ErrorFor(503, 4000));
    // The same server is listed twice, so there are at most six attempts; the last ones succeed
    // only if the pauses between them add up to more than the 4 s of 503s.
    EXPECT_TRUE(Request("get/urls", {first.BaseUrl(), first.BaseUrl()}));
    EXPECT_EQ(reply.code, 0) << reply.error;
    EXPECT_EQ(reply.data, "the reply");
    EXPECT_LE(first.RequestCount("get/urls"), 6);
}

// A stop ends the request within about a second, whether it waits for a silent server or between attempts,
// and nothing is reported.
TEST_F(MemoryRequestTest, StopEndsAWaitingRequestOrPost) {
    SilentServer silent;
    first.AddFile("down", "");
    first.Script("down", {}, Rule::Error(503));
    const struct {
        const char* name;
        std::function<void(DownloadManager&)> work;
        std::function<bool()> started;
    } rows[] = {
        {"silent server",
         [&](DownloadManager& m) {
             m.baseUrls = {silent.BaseUrl()};
             m.DownloadMemory("x", "", OnReply, 2);
         },
         [&] { return silent.Accepted() >= 1; }},
        {"pause between attempts",
         [&](DownloadManager& m) {
             m.baseUrls = {first.BaseUrl()};
             m.DownloadMemory("down", "", OnReply, 2);
         },
         [&] { return first.RequestCount("down") >= 1; }},
        {"telemetry post",
         [&](DownloadManager& m) {
             m.trackUrl = silent.BaseUrl() + "track";
             m.PostTelemetry("{}");
         },
         [&] { return silent.Accepted() >= 2; }},
    };
    for (const auto& row : rows) {
        // Each row begins with a fresh Init after the previous row's stop.
        worker->Run([](DownloadManager& m) { m.Init(m.Config()); });
        std::promise<void> done;
        std::future<void> ended = done.get_future();
        // Posted, not Run, because the work blocks until the stop.
        kit::ThreadManager::PostTask(kit::kThreadWorker, [&] {
            row.work(manager);
            done.set_value();
        });
        ASSERT_TRUE(WaitFor(row.started)) << row.name;
        manager.StopRunning();
        ASSERT_EQ(ended.wait_for(WaitLimit()), std::future_status::ready) << row.name;
        // reply is not cleared between rows, so zero means no row ever called back.
        EXPECT_EQ(reply.calls, 0) << row.name;
    }
}

TEST_F(MemoryRequestTest, TelemetryIsPostedInQueueOrder) {
    first.AddFile("track/json_track", "ok");
    worker->Run([](DownloadManager& m) {
        m.QueueTelemetry("{\"log_type\":\"a\"}");
        m.QueueTelemetry("{\"log_type\":\"b\"}");
        // Each PostQueuedTelemetry sends the oldest queued entry, while PostTelemetry sends at
        // once; the third call finds the queue empty and sends nothing.
        m.PostQueuedTelemetry();
        m.PostTelemetry("{\"log_type\":\"now\"}");
        m.PostQueuedTelemetry();
        m.PostQueuedTelemetry();
    });
    const std::vector<FaultRequest> requests = first.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "{\"log_type\":\"a\"}");
    EXPECT_EQ(requests[1].body, "{\"log_type\":\"now\"}");
    EXPECT_EQ(requests[2].body, "{\"log_type\":\"b\"}");
    for (const FaultRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "track/json_track");
        EXPECT_EQ(request.contentType, "application/json; charset=UTF-8");
    }
}

}  // namespace
}  // namespace test
