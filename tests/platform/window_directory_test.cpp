/*
 * Exercises the window directory end to end: windows registered under a class name become visible
 * to other processes, which look them up, read their info and properties, and deliver sent or
 * posted messages to the owner's handler. Cross-process cases start a PeerProcess in "window" mode
 * that registers one window, writes its handle to a ready file and appends one formatted line per
 * received message to a log. Assertions compare that log against lines built by the same
 * formatter. In-process cases register their own windows, optionally routing handler calls through
 * a poster onto an OwnerLoop thread, and each case runs inside an IsolatedPlatform whose temp
 * folder holds the directory under runtime/windows.
 */
#include "platform/window_directory.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "platform/posix/window_entry.h"
#include "tests/platform/peer_protocol.h"
#include "tests/platform/platform_test_util.h"

namespace {

using platform::WindowHandle;
using platform_test::IsolatedPlatform;
using platform_test::PeerProcess;
using platform_test::WaitFor;

// Reads the whole file afresh on each call, one string per line without the newline; a file that
// does not exist yet gives an empty vector, so polling callers simply see no match.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Builds the exact text expected in the peer's log by running a WindowMessage through
// peer::FormatLogLine; the window field is left 0, and send tells a send (true) from a post
// (false).
std::string LogLine(uint64_t message, uint64_t wParam, uint64_t lParam, pid_t sender, bool send) {
    platform::WindowMessage m{0, message, wParam, lParam, sender, send};
    return peer::FormatLogLine(m);
}

// Counts the folder's entries whose names do not start with '.', which skips "." and ".."; a
// folder that cannot be opened also counts as 0.
size_t FilesIn(const std::string& folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* item = readdir(dir)) count += item->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// A peer process with one listed window of class "PeerClass".
class PeerWindowTest : public ::testing::Test {
protected:
    // Starts the peer with mode "window", class "PeerClass", the log path and the ready path, then
    // blocks until the ready file has text and parses it as the peer's handle; a failing ASSERT
    // here ends the case before its body runs.
    void SetUp() override {
        log = isolated.temp / "messages.log";
        std::string ready = isolated.temp / "window.ready";
        peer = std::make_unique<PeerProcess>(std::vector<std::string>{"window", "PeerClass", log, ready});
        ASSERT_TRUE(peer->started());
        std::string text = platform_test::WaitForFile(ready);
        // std::stoull throws on empty text, so the empty check must come first.
        ASSERT_FALSE(text.empty());
        window = std::stoull(text);
    }

    // Polls through WaitFor until some whole line of the log equals line exactly; partial matches
    // do not count, and the result is false if WaitFor gives up.
    bool LogHas(const std::string& line) {
        return WaitFor([&] {
            for (const std::string& seen : ReadLines(log)) {
                if (seen == line) return true;
            }
            return false;
        });
    }

    IsolatedPlatform isolated;
    std::string log;
    std::unique_ptr<PeerProcess> peer;
    WindowHandle window = platform::kNoWindow;
};

TEST_F(PeerWindowTest, ListedWithClassPidPropertyAndVisibility) {
    EXPECT_EQ(platform::FindWindowByClass("PeerClass"), window);
    EXPECT_EQ(platform::FindWindowByClass("OtherClass"), platform::kNoWindow);
    std::optional<platform::WindowInfo> info = platform::GetWindowInfo(window);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pid, peer->pid());
    EXPECT_EQ(info->className, "PeerClass");
    EXPECT_FALSE(info->visible);
    // The expected value is the peer's own handle, read back from another process, which shows
    // properties are published with the entry.
    EXPECT_EQ(platform::GetWindowProperty(window, "_VRN_LAUNCHER_"), window);
    EXPECT_EQ(platform::GetWindowProperty(window, "missing"), std::nullopt);
    // The handle's bits above the low 20 carry the owner's pid.
    EXPECT_EQ(window >> 20, static_cast<uint64_t>(peer->pid()));
}

TEST_F(PeerWindowTest, SendCarries64BitValuesAndSenderPid) {
    struct Case {
        uint64_t wParam, lParam;
    };
    // The three cases cover all-zero values, values whose set bits straddle both 32-bit halves,
    // and all ones, so a truncation or sign mix-up of either parameter changes the echoed result.
    for (Case c : {Case{0, 0}, Case{0xFFFFFFFF00000001ULL, 0x8000000000000000ULL}, Case{~0ULL, ~0ULL}}) {
        std::optional<uint64_t> result = platform::SendWindowMessage(window, peer::kMsgEcho, c.wParam, c.lParam);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, peer::ExpectedResult(peer::kMsgEcho, c.wParam, c.lParam));
        // The log line also records this process's pid as sender and true for a send, so the peer
        // must receive both.
        EXPECT_TRUE(LogHas(LogLine(peer::kMsgEcho, c.wParam, c.lParam, getpid(), true)));
    }
}

TEST_F(PeerWindowTest, PostReturnsAtOnceAndArrivesInOrder) {
    // Each lParam is i shifted left by 40, e.g. 3 becomes 0x30000000000, keeping the value above
    // 32 bits.
    for (uint64_t i = 1; i <= 20; ++i) ASSERT_TRUE(platform::PostWindowMessage(window, peer::kMsgEcho, i, i << 40));
    // Waiting only for the twentieth line is enough because the file is then checked to hold
    // exactly 20 lines in posting order; a lost, duplicated or reordered post fails one of the two
    // checks.
    ASSERT_TRUE(LogHas(LogLine(peer::kMsgEcho, 20, 20ULL << 40, getpid(), false)));
    std::vector<std::string> lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 20u);
    for (uint64_t i = 1; i <= 20; ++i) EXPECT_EQ(lines[i - 1], LogLine(peer::kMsgEcho, i, i << 40, getpid(), false));
}

TEST_F(PeerWindowTest, PostToOwnWindowGoesThroughOwnersLoop) {
    // kMsgPostSelf asks the peer to post to its own window; the expected line names the peer as
    // sender, kMsgFromSelf as message and false for a post, with 7 and the top-bit value carried
    // over.
    ASSERT_TRUE(platform::PostWindowMessage(window, peer::kMsgPostSelf, 7, 1ULL << 63));
    EXPECT_TRUE(LogHas(LogLine(peer::kMsgFromSelf, 7, 1ULL << 63, peer->pid(), false)));
}

TEST_F(PeerWindowTest, ShowAndRaiseRequestsReachTheOwner) {
    platform::WindowSpec spec;
    spec.className = "Front";
    spec.handler = [](const platform::WindowMessage&) { return uint64_t{0}; };
    // This window is registered after the peer's, so it starts in front of the enumeration; that
    // makes the later raise observable as the peer's window taking the front place.
    WindowHandle mine = platform::RegisterWindow(spec);
    ASSERT_NE(mine, platform::kNoWindow);
    ASSERT_EQ(platform::EnumerateWindows().front().handle, mine);

    ASSERT_TRUE(platform::RequestShowWindow(window));
    // Requests are delivered asynchronously, so visibility and order are polled rather than
    // checked once.
    EXPECT_TRUE(WaitFor([&] { return platform::IsWindowVisible(window); }));
    ASSERT_TRUE(platform::RequestRaiseWindow(window));
    EXPECT_TRUE(WaitFor([&] { return platform::EnumerateWindows().front().handle == window; }));
    // The show request arrives in the peer as a posted kWindowRequestShow with zero parameters and
    // this process as sender.
    EXPECT_TRUE(LogHas(LogLine(platform::kWindowRequestShow, 0, 0, getpid(), false)));
    platform::UnregisterWindow(mine);
}

TEST_F(PeerWindowTest, SendTimesOutWhenTheReceiverDoesNotAnswer) {
    // The 300 ms send gives up with nullopt while the peer stays inside the kMsgHang handler.
    EXPECT_EQ(platform::SendWindowMessage(window, peer::kMsgHang, 1, 2, std::chrono::milliseconds(300)), std::nullopt);
    // The receiver's loop is stuck in the handler; further sends time out too but still return.
    EXPECT_EQ(platform::SendWindowMessage(window, peer::kMsgEcho, 1, 2, std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(PeerWindowTest, EntryOfKilledProcessIsSkippedAndCleaned) {
    std::string folder = isolated.temp / "runtime/windows";
    // Before the kill the folder holds exactly two names, so the later count of 0 shows both were
    // removed.
    ASSERT_EQ(FilesIn(folder), 2u);  // the entry and the peer's socket
    peer->Kill();
    // Once the owner is dead its entry no longer matches by class, the handle is no longer alive,
    // and post and send both fail instead of waiting.
    EXPECT_EQ(platform::FindWindowByClass("PeerClass"), platform::kNoWindow);
    EXPECT_FALSE(platform::IsWindowAlive(window));
    EXPECT_FALSE(platform::PostWindowMessage(window, peer::kMsgEcho, 0, 0));
    EXPECT_EQ(platform::SendWindowMessage(window, peer::kMsgEcho, 0, 0), std::nullopt);
    // After these calls neither the entry nor the socket is left in the folder.
    EXPECT_EQ(FilesIn(folder), 0u);
}

TEST(WindowDirectoryTest, EntryOfReusedPidIsNotTakenForTheOwner) {
    IsolatedPlatform isolated;
    // WindowFolder gives the directory of the isolated platform set up on the line above.
    std::string folder = platform::detail::WindowFolder();
    ASSERT_FALSE(folder.empty());
    // A listing that names this live process but another start time: a process that ended
    // and whose pid came back.
    platform::detail::WindowEntry stale;
    // The handle follows the pid-above-bit-20 layout with all low 20 bits set, and the pid is this
    // live process, so only the recorded start time can reveal the entry as stale.
    stale.info.handle = (static_cast<uint64_t>(getpid()) << 20) | 0xFFFFF;
    stale.info.className = "Stale";
    stale.info.pid = getpid();
    // Adding 1 makes the recorded start time differ from the one read for this pid.
    stale.processStart = platform::detail::ProcessStartTime(getpid()) + 1;
    stale.socketName = "gone.sock";
    ASSERT_TRUE(platform::detail::WriteEntry(folder, stale));
    // The lookup must reject the stale entry and delete its file, leaving the folder empty.
    EXPECT_EQ(platform::FindWindowByClass("Stale"), platform::kNoWindow);
    EXPECT_EQ(FilesIn(folder), 0u);
}

TEST(WindowDirectoryTest, ReceivesFromAnotherProcessWithItsPid) {
    IsolatedPlatform isolated;
    std::mutex mutex;
    std::vector<platform::WindowMessage> received;
    platform::WindowSpec spec;
    spec.className = "Receiver";
    spec.handler = [&](const platform::WindowMessage& message) {
        // No poster is set, so the handler may run on a thread other than the test's; the mutex
        // guards received against the read at the end.
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(message);
        // The result is wParam XOR lParam: 0xFFFF000000000000 ^ 255 gives 0xFFFF0000000000FF,
        // which the sender process writes to the out file.
        return message.wParam ^ message.lParam;
    };
    WindowHandle mine = platform::RegisterWindow(spec);
    ASSERT_NE(mine, platform::kNoWindow);

    std::string out = isolated.temp / "send.out";
    // The sender process is given the target handle, the message number, wParam and lParam as
    // decimal text, and a path for the result.
    PeerProcess sender({"send", std::to_string(mine), std::to_string(peer::kMsgEcho),
                        std::to_string(0xFFFF000000000000ULL), "255", out});
    ASSERT_TRUE(sender.started());
    EXPECT_EQ(platform_test::WaitForFile(out), std::to_string(0xFFFF0000000000FFULL));
    pid_t senderPid = sender.pid();
    EXPECT_EQ(sender.Wait(), 0);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 1u);
    // senderPid in the delivered message must equal the other process's pid, and expectsResult
    // must be true because this was a send.
    EXPECT_EQ(received[0].senderPid, senderPid);
    EXPECT_TRUE(received[0].expectsResult);
    EXPECT_EQ(received[0].window, mine);
    platform::UnregisterWindow(mine);
}

// A loop standing in for the owner's thread: tasks run in order on one thread.
class OwnerLoop {
public:
    // The worker thread starts in the initializer list and runs Run at once; thread_ is declared
    // last so the mutex, condition variable and queue it touches are already constructed.
    OwnerLoop() : thread_([this] { Run(); }) {}
    // An empty task is the stop signal: tasks posted earlier still run first, then Run returns and
    // join completes.
    ~OwnerLoop() {
        Post({});
        thread_.join();
    }
    // Appends under the lock and wakes the worker; tasks run one at a time in the order posted.
    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void Run() {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The predicate guards against spurious wake-ups; the lock is released before the
                // task runs so a task can itself call Post.
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            if (!task) return;
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

TEST(WindowDirectoryTest, MessagesWithinOneProcessRunOnTheOwnersLoop) {
    IsolatedPlatform isolated;
    OwnerLoop loop;
    std::atomic<int> handledOnLoop{0};
    std::atomic<int> handledElsewhere{0};
    platform::WindowSpec spec;
    spec.className = "Local";
    // The poster hands each delivery to the loop, so handler calls for this window run on the loop
    // thread.
    spec.poster = [&](std::function<void()> task) { loop.Post(std::move(task)); };
    spec.handler = [&](const platform::WindowMessage& message) {
        (std::this_thread::get_id() == loop.id() ? handledOnLoop : handledElsewhere)++;
        return message.wParam + 1;
    };
    // Registered on the loop's thread, so that thread owns the window.
    std::promise<WindowHandle> made;
    // The promise carries the handle back; get() blocks until the loop has run the registration.
    loop.Post([&] { made.set_value(platform::RegisterWindow(spec)); });
    WindowHandle mine = made.get_future().get();
    ASSERT_NE(mine, platform::kNoWindow);

    // A send from the test thread with wParam 41 returns 41 + 1 = 42.
    EXPECT_EQ(platform::SendWindowMessage(mine, 1, 41, 0), 42u);
    ASSERT_TRUE(platform::PostWindowMessage(mine, 1, 0, 0));
    // A send from the owner thread itself runs at once instead of waiting on its own queue.
    std::promise<std::optional<uint64_t>> nested;
    // The nested send returns 9 + 1 = 10; if it were queued behind the task making it, the loop
    // would wait on itself and never finish.
    loop.Post([&] { nested.set_value(platform::SendWindowMessage(mine, 1, 9, 0)); });
    EXPECT_EQ(nested.get_future().get(), 10u);
    // Three deliveries are expected on the loop: the send, the post and the nested send; the post
    // is asynchronous, hence the polling.
    EXPECT_TRUE(WaitFor([&] { return handledOnLoop.load() == 3; }));
    EXPECT_EQ(handledElsewhere.load(), 0);

    platform::UnregisterWindow(mine);
    // After unregistering, a post to the handle fails.
    EXPECT_FALSE(platform::PostWindowMessage(mine, 1, 0, 0));
}

TEST(WindowDirectoryTest, SendFailsAtOnceWhenTheOwnerDropsTheTask) {
    IsolatedPlatform isolated;
    platform::WindowSpec spec;
    spec.className = "Dropper";
    spec.poster = [](std::function<void()>) {};  // a loop that has ended
    spec.handler = [](const platform::WindowMessage&) { return uint64_t{1}; };
    std::optional<WindowHandle> mine;
    // Registration runs on a thread that is joined right away, so the window's registering thread
    // has ended before any message is sent.
    std::thread([&] { mine = platform::RegisterWindow(spec); }).join();
    ASSERT_NE(mine.value_or(0), platform::kNoWindow);
    // A time-out that no case outlasts: a send that waited for the answer instead would hang the case.
    EXPECT_EQ(platform::SendWindowMessage(*mine, 1, 0, 0, std::chrono::hours(24)), std::nullopt);
    platform::UnregisterWindow(*mine);
}

TEST(WindowDirectoryTest, AHandlerWithoutAResultLeavesTheSendUnanswered) {
    IsolatedPlatform isolated;
    platform::WindowSpec spec;
    spec.className = "Picky";
    int handled = 0;
    // The handler returns nullopt for message 1 and 7 otherwise, and counts each call.
    spec.handler = [&handled](const platform::WindowMessage& message) -> std::optional<uint64_t> {
        ++handled;
        if (message.message == 1) return std::nullopt;
        return uint64_t{7};
    };
    WindowHandle mine = platform::RegisterWindow(spec);
    ASSERT_NE(mine, platform::kNoWindow);
    // A nullopt result leaves the send without an answer, so it yields nullopt even though the
    // handler ran; test::WaitLimit bounds the wait.
    EXPECT_EQ(platform::SendWindowMessage(mine, 1, 0, 0, test::WaitLimit()), std::nullopt);
    EXPECT_EQ(platform::SendWindowMessage(mine, 2, 0, 0, test::WaitLimit()), uint64_t{7});
    // Both sends reached the handler; handled is read only after both sends have returned.
    EXPECT_EQ(handled, 2);
    platform::UnregisterWindow(mine);
}

TEST(WindowDirectoryTest, ZOrderFollowsRegistrationAndRaise) {
    IsolatedPlatform isolated;
    platform::WindowSpec spec;
    // One spec is reused, changing only the class name before each registration.
    spec.handler = [](const platform::WindowMessage&) { return uint64_t{0}; };
    spec.className = "A";
    WindowHandle a = platform::RegisterWindow(spec);
    spec.className = "B";
    WindowHandle b = platform::RegisterWindow(spec);
    spec.className = "A";
    WindowHandle a2 = platform::RegisterWindow(spec);
    auto order = [] {
        std::vector<WindowHandle> handles;
        for (const platform::WindowInfo& info : platform::EnumerateWindows()) handles.push_back(info.handle);
        return handles;
    };
    // Enumeration lists the newest registration first: a2, then b, then a.
    EXPECT_EQ(order(), (std::vector<WindowHandle>{a2, b, a}));
    // With two windows of class A, lookup by class returns the front one: a2 here, and a once a is
    // raised.
    EXPECT_EQ(platform::FindWindowByClass("A"), a2);
    // Raising a moves it to the front while the others keep their relative order.
    ASSERT_TRUE(platform::MarkWindowRaised(a));
    EXPECT_EQ(order(), (std::vector<WindowHandle>{a, a2, b}));
    EXPECT_EQ(platform::FindWindowByClass("A"), a);

    // A property name with blanks and a percent sign must survive storage; the value uses the top
    // bit of 64.
    EXPECT_TRUE(platform::SetWindowProperty(b, "name with blank%", 1ULL << 63));
    EXPECT_EQ(platform::GetWindowProperty(b, "name with blank%"), 1ULL << 63);
    EXPECT_TRUE(platform::RemoveWindowProperty(b, "name with blank%"));
    // Removing a property that no longer exists returns false.
    EXPECT_FALSE(platform::RemoveWindowProperty(b, "name with blank%"));
    EXPECT_FALSE(platform::SetWindowVisible(12345, true));  // not a window of this process
    for (WindowHandle h : {a, b, a2}) platform::UnregisterWindow(h);
    // Unregistering all three leaves the enumeration empty.
    EXPECT_TRUE(platform::EnumerateWindows().empty());
}

TEST(WindowDirectoryTest, EntryTextRoundTrips) {
    platform::detail::WindowEntry entry;
    entry.info.handle = 0x123400001ULL;
    // The class name holds a line break and percent signs, and one property has an empty name and
    // an all-ones value, so the text format must carry these intact.
    entry.info.className = "Class with blanks\nand % signs";
    entry.info.pid = 77;
    entry.info.visible = true;
    entry.info.zStamp = 99;
    entry.info.properties = {{"", 1}, {"_VRN_LAUNCHER_", ~0ULL}};
    entry.processStart = 555;
    entry.socketName = "77-555.sock";
    std::optional<platform::detail::WindowEntry> back =
        platform::detail::ParseEntry(platform::detail::FormatEntry(entry));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->info.className, entry.info.className);
    EXPECT_EQ(back->info.properties, entry.info.properties);
    EXPECT_EQ(back->processStart, 555u);
    EXPECT_EQ(back->socketName, entry.socketName);
    EXPECT_TRUE(back->info.visible);
    // A cut-off entry is not taken.
    std::string text = platform::detail::FormatEntry(entry);
    // Half of the text must parse as a failure rather than as a partial entry.
    EXPECT_FALSE(platform::detail::ParseEntry(text.substr(0, text.size() / 2)));
}

}  // namespace
