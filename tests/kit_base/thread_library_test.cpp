/*
 * Exercises the kit threading layer. FrameworkThread runs a message loop, ThreadManager routes
 * tasks to a thread by the id it registered, and weak flags stop bound tasks once their owner is
 * gone. IdThread registers its id in Init and unregisters in Cleanup, so posts to that id succeed
 * only while its loop runs. Several tests wait on a flag set by a final task posted after the ones
 * under test, since a thread runs its tasks in post order. DestroyCounter shows when a task has
 * been destroyed, whether it ran, was dropped or stopped repeating.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/base/framework_thread.h"
#include "kit/base/message_loop.h"
#include "kit/base/thread_manager.h"
#include "kit/base/weak_callback.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::WaitFor;

// Counts its own destruction; captured by tasks to see when a task's captures are gone.
struct DestroyCounter {
    // Holds a pointer so that a moved-from counter stops counting, leaving only the last owner to
    // increment it.
    explicit DestroyCounter(std::atomic<int>& counter) : counter(&counter) {}
    // The move leaves the source null, so a capture moved through the queue still counts one
    // destruction per task. Declaring this constructor deletes the copy constructor, so lambdas
    // capturing a DestroyCounter are move-only.
    DestroyCounter(DestroyCounter&& other) noexcept : counter(std::exchange(other.counter, nullptr)) {}
    ~DestroyCounter() {
        if (counter != nullptr) ++*counter;
    }
    std::atomic<int>* counter;
};

// A framework thread registered under its own id while it runs.
class IdThread : public kit::FrameworkThread {
public:
    // onInit runs on the new thread right after registration and onCleanup just before
    // unregistration; either may be empty.
    explicit IdThread(int id, std::function<void()> onInit = {}, std::function<void()> onCleanup = {})
        : FrameworkThread("TestThread"), id_(id), onInit_(std::move(onInit)), onCleanup_(std::move(onCleanup)) {}
    // Stops the thread in the destructor body, before onInit_ and onCleanup_ are destroyed,
    // because the loop thread may still call them.
    ~IdThread() override { Stop(); }

    // Written on the thread itself in Init. The test reads it only after WaitStarted, which
    // returns once Init has returned.
    bool registered = false;

protected:
    void Init() override {
        // Fails when another thread already holds the id.
        registered = kit::ThreadManager::RegisterThread(id_);
        if (onInit_) onInit_();
    }
    void Cleanup() override {
        if (onCleanup_) onCleanup_();
        // Frees the id, so posts made after the loop ends are refused.
        kit::ThreadManager::UnregisterThread();
    }

private:
    int id_;
    std::function<void()> onInit_;
    std::function<void()> onCleanup_;
};

// 1000 tasks from one poster must all run on thread 10, in exactly the order they were posted.
TEST(PostedTasks, RunInPostOrderOnTheTargetThread) {
    IdThread thread(10);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());
    ASSERT_TRUE(thread.registered);

    std::mutex mutex;
    std::vector<int> seen;
    std::atomic<bool> wrongThread = false;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(kit::ThreadManager::PostTask(10, [&, i] {
            // The thread id is recorded in a flag and checked on the test thread after every task
            // has run.
            if (kit::ThreadManager::CurrentThreadId() != 10) wrongThread = true;
            std::lock_guard lock(mutex);
            seen.push_back(i);
        }));
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return seen.size() == 1000;
    }));
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
}

// Eight threads post 500 tasks each at the same time. Tasks from different posters may interleave,
// but each poster's tasks must keep their order.
TEST(PostedTasks, KeepEachPostersOrderWhenManyThreadsPost) {
    IdThread thread(11);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());

    constexpr int kPosters = 8;
    constexpr int kEach = 500;
    std::vector<std::vector<int>> seen(kPosters);  // only touched on thread 11
    std::atomic<int> done = 0;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                kit::ThreadManager::PostTask(11, [&, p, i] {
                    seen[p].push_back(i);
                    ++done;
                });
            }
        });
    }
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(WaitFor([&] { return done == kPosters * kEach; }));
    // Stopping before the vectors are read ends thread 11's access to them.
    thread.Stop();
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i) << "poster " << p;
    }
}

TEST(PostedTasks, TaskPostedFromATaskRunsAfterTheQueuedOnes) {
    IdThread thread(12);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());
    std::vector<std::string> order;  // only touched on thread 12
    std::atomic<bool> finished = false;
    // The thread is held until both tasks are queued; otherwise the first may run, and post, before the
    // second is queued.
    std::promise<void> queued;
    std::shared_future<void> bothQueued = queued.get_future().share();
    // The gate task blocks the loop until both tasks are queued, waiting at most WaitLimit so a
    // broken test cannot hang.
    kit::ThreadManager::PostTask(12, [bothQueued] { bothQueued.wait_for(test::WaitLimit()); });
    kit::ThreadManager::PostTask(12, [&] {
        order.push_back("first");
        // Posted while second is already queued, so it lands behind it.
        kit::ThreadManager::PostTask(12, [&] {
            order.push_back("inner");
            finished = true;
        });
    });
    kit::ThreadManager::PostTask(12, [&] { order.push_back("second"); });
    queued.set_value();
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    thread.Stop();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "inner"}));
}

// The delayed task is posted first, yet it must run after the immediate one and no earlier than 50
// ms after posting.
TEST(PostedTasks, DelayedTaskRunsAfterItsDelayAndAfterLaterImmediateTasks) {
    IdThread thread(13);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());
    std::vector<std::string> order;  // only touched on thread 13
    std::atomic<bool> finished = false;
    Clock::time_point posted = Clock::now();
    Clock::time_point ran;
    kit::ThreadManager::PostDelayedTask(
        13,
        [&] {
            ran = Clock::now();
            order.push_back("delayed");
            finished = true;
        },
        50ms);
    kit::ThreadManager::PostTask(13, [&] { order.push_back("immediate"); });
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    thread.Stop();
    EXPECT_EQ(order, (std::vector<std::string>{"immediate", "delayed"}));
    EXPECT_GE(ran - posted, 50ms);
}

// Id 20 has no thread, so both posts return false and their tasks are destroyed during the call;
// destroyed is 2 straight away, without waiting.
TEST(DroppedTasks, PostToAnUnregisteredIdIsDestroyedAtOnceWithoutRunning) {
    std::atomic<int> destroyed = 0;
    bool ran = false;
    EXPECT_FALSE(kit::ThreadManager::PostTask(20, [&ran, counter = DestroyCounter(destroyed)] { ran = true; }));
    EXPECT_FALSE(kit::ThreadManager::PostRepeatedTask(
        20, [counter = DestroyCounter(destroyed)] {}, 1ms));
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(ran);
}

// A task delayed by an hour is still queued when Stop ends the loop. It must be destroyed along
// with the loop, never run.
TEST(DroppedTasks, AfterTheThreadEndsPostsAreDroppedAndQueuedTasksDestroyed) {
    std::atomic<int> destroyed = 0;
    std::atomic<int> ran = 0;
    {
        IdThread thread(21);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(thread.WaitStarted());
        ASSERT_TRUE(kit::ThreadManager::PostDelayedTask(
            21, [&ran, counter = DestroyCounter(destroyed)] { ++ran; }, std::chrono::hours(1)));
        thread.Stop();
        // The queued task went with the thread's loop.
        EXPECT_EQ(destroyed, 1);
        // After Stop the id is unregistered, so this post is refused and its task destroyed at
        // once.
        EXPECT_FALSE(kit::ThreadManager::PostTask(21, [&ran, counter = DestroyCounter(destroyed)] { ++ran; }));
        EXPECT_EQ(destroyed, 2);
    }
    EXPECT_EQ(ran, 0);
}

// Two threads start under id 22. The second's RegisterThread in Init fails, and the first keeps
// the id.
TEST(DroppedTasks, AnIdCanBeTakenByOneThreadOnly) {
    IdThread first(22);
    IdThread second(22);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitStarted());
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(second.WaitStarted());
    EXPECT_TRUE(first.registered);
    EXPECT_FALSE(second.registered);
    EXPECT_FALSE(kit::ThreadManager::RegisterThread(23)) << "a thread without a loop cannot register";
}

// Runs of a repeated task, with their start and end times.
struct RunLog {
    // Guards runs, which the task appends to on thread 30 while the test reads it.
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
    size_t Count() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
};

// Five runs of a task that sleeps 5 ms. The first must start at least the delay after posting, and
// each later run at least the delay after the previous run ended, not after it started.
TEST(RepeatedTasks, RunOneDelayAfterPostingAndOneDelayAfterEachRunEnds) {
    IdThread thread(30);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());
    RunLog log;
    std::atomic<int> destroyed = 0;
    constexpr auto kDelay = 20ms;
    Clock::time_point posted = Clock::now();
    // The last argument caps the runs at 5; elsewhere -1 means no cap.
    ASSERT_TRUE(kit::ThreadManager::PostRepeatedTask(
        30,
        [&log, counter = DestroyCounter(destroyed)] {
            Clock::time_point start = Clock::now();
            std::this_thread::sleep_for(5ms);
            std::lock_guard lock(log.mutex);
            log.runs.emplace_back(start, Clock::now());
        },
        std::chrono::duration_cast<std::chrono::microseconds>(kDelay), 5));
    // After the fifth run the task is not posted again, so its captures are destroyed.
    ASSERT_TRUE(WaitFor([&] { return destroyed == 1; }));
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.runs.size(), 5u);
    EXPECT_GE(log.runs[0].first - posted, kDelay);
    for (size_t i = 1; i < log.runs.size(); ++i) {
        EXPECT_GE(log.runs[i].first - log.runs[i - 1].second, kDelay) << "run " << i;
    }
}

// With -1 the task keeps reposting itself until the loop ends. Stop then destroys the one pending
// copy, so destroyed is exactly 1.
TEST(RepeatedTasks, WithoutEndTheyRunUntilTheThreadStops) {
    std::atomic<int> destroyed = 0;
    std::atomic<int> runs = 0;
    IdThread thread(31);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());
    ASSERT_TRUE(kit::ThreadManager::PostRepeatedTask(
        31, [&runs, counter = DestroyCounter(destroyed)] { ++runs; }, 1000us, -1));
    ASSERT_TRUE(WaitFor([&] { return runs >= 20; }));
    thread.Stop();
    EXPECT_EQ(destroyed, 1);
}

// An object owning the weak flag its tasks are bound to; it lives on the test thread.
struct Owner : kit::SupportWeakCallback {
    std::atomic<int> runs = 0;
};

TEST(WeakBinding, ABoundTaskDoesNotRunOnceItsOwnerIsGone) {
    IdThread thread(40);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());

    std::atomic<int> destroyed = 0;
    std::atomic<int> runs = 0;
    std::atomic<bool> gate = false;
    // Holds the loop until the owner is gone, so the bound task is surely still queued.
    kit::ThreadManager::PostTask(40, [&] { WaitFor([&] { return gate.load(); }); });
    auto owner = std::make_unique<Owner>();
    ASSERT_TRUE(kit::ThreadManager::PostTask(
        40, owner->ToWeakCallback([&runs, counter = DestroyCounter(destroyed)] { ++runs; })));
    // Destroying owner while the task waits behind the gate makes the task expired before the loop
    // reaches it.
    owner.reset();
    gate = true;
    std::atomic<bool> flushed = false;
    // Tasks run in post order, so once this flag is set the bound task has been reached and
    // destroyed.
    kit::ThreadManager::PostTask(40, [&] { flushed = true; });
    ASSERT_TRUE(WaitFor([&] { return flushed.load(); }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(WeakBinding, ABoundRepeatedTaskStopsWithItsOwner) {
    IdThread thread(41);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());

    std::atomic<int> destroyed = 0;
    std::atomic<int> runs = 0;
    auto owner = std::make_shared<Owner>();
    // Bound before posting; PostRepeatedTask reposts this same bound task, so every run checks
    // owner's flag.
    kit::Task bound = owner->ToWeakCallback([&runs, counter = DestroyCounter(destroyed)] { ++runs; });
    ASSERT_TRUE(kit::ThreadManager::PostRepeatedTask(41, std::move(bound), 1000us, -1));
    ASSERT_TRUE(WaitFor([&] { return runs >= 3; }));
    // The owner goes on the thread that runs its tasks.
    kit::ThreadManager::PostTask(41, [&owner] { owner.reset(); });
    // The repetition ends: the task is not posted again and its captures are destroyed.
    ASSERT_TRUE(WaitFor([&] { return destroyed == 1; }));
    int runsAtEnd = runs;
    std::atomic<bool> flushed = false;
    // 20 ms is far longer than the 1000 µs repeat delay, so a repetition still alive would run
    // again before this task does.
    kit::ThreadManager::PostDelayedTask(
        41, [&] { flushed = true; }, 20ms);
    ASSERT_TRUE(WaitFor([&] { return flushed.load(); }));
    EXPECT_EQ(runs, runsAtEnd);
}

TEST(WeakBinding, AWeakFunctionWithArgumentsDoesNothingOnceItsOwnerIsGone) {
    IdThread thread(42);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());

    std::atomic<int> destroyed = 0;
    std::mutex seenLock;
    std::vector<std::pair<bool, std::string>> seen;
    auto live = std::make_unique<Owner>();
    auto gone = std::make_unique<Owner>();
    auto record = [&seenLock, &seen](bool ok, const std::string& path) {
        std::lock_guard lock(seenLock);
        seen.emplace_back(ok, path);
    };
    // live stays alive, so kept passes its arguments on to record.
    std::function<void(bool, std::string)> kept = live->ToWeakFunction<bool, std::string>(record);
    // std::function needs a copyable callable and DestroyCounter is move-only, so it is held
    // through a shared_ptr. The counter is destroyed once the last copy of dropped is gone.
    std::function<void(bool, std::string)> dropped =
        gone->ToWeakFunction<bool, std::string>([record, counter = std::make_shared<DestroyCounter>(destroyed)](
                                                    bool ok, std::string path) { record(ok, path); });
    std::atomic<bool> gate = false;
    // Holds the loop until one owner is gone, so both calls are surely still queued.
    kit::ThreadManager::PostTask(42, [&] { WaitFor([&] { return gate.load(); }); });
    // Each posted task copies its std::function, so the queued copy outlives the test's own.
    kit::ThreadManager::PostTask(42, [dropped] { dropped(true, "/gone"); });
    kit::ThreadManager::PostTask(42, [kept] { kept(true, "/kept"); });
    gone.reset();
    // Clearing the test's copy leaves the queued task as the last holder, so destroyed reaches 1
    // once that task is done.
    dropped = nullptr;
    gate = true;
    std::atomic<bool> flushed = false;
    kit::ThreadManager::PostTask(42, [&] { flushed = true; });
    ASSERT_TRUE(WaitFor([&] { return flushed.load(); }));
    std::lock_guard lock(seenLock);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, std::string>>{{true, "/kept"}}));
    EXPECT_EQ(destroyed, 1);

    // Invalidating works the same for functions.
    kit::WeakFlag flag;
    int result = 0;
    auto set = flag.BindFunction<int>([&result](int value) { result = value; });
    set(3);
    flag.Invalidate();
    set(4);
    EXPECT_EQ(result, 3);
}

// Invalidate expires only what was bound before it. A task bound afterwards still runs, so runs
// ends at 10, not 11.
TEST(WeakBinding, InvalidateStopsTasksBoundSoFar) {
    kit::WeakFlag flag;
    int runs = 0;
    kit::Task before = flag.Bind([&runs] { ++runs; });
    flag.Invalidate();
    kit::Task after = flag.Bind([&runs] { runs += 10; });
    EXPECT_TRUE(before.Expired());
    EXPECT_FALSE(after.Expired());
    before();
    after();
    EXPECT_EQ(runs, 10);
}

// Init sleeps 50 ms, so a WaitStarted that returned before Init finished would see initDone still
// false.
TEST(FrameworkThreads, WaitStartedReturnsOnlyAfterInitHasReturned) {
    std::atomic<bool> initDone = false;
    IdThread thread(50, [&] {
        std::this_thread::sleep_for(50ms);
        initDone = true;
    });
    EXPECT_FALSE(thread.WaitStarted()) << "a thread that was never started has no started event";
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start()) << "a thread starts once";
    ASSERT_TRUE(thread.WaitStarted());
    EXPECT_TRUE(initDone);
    // Init registered the id, so a task posted now runs.
    std::atomic<bool> ran = false;
    EXPECT_TRUE(kit::ThreadManager::PostTask(50, [&] { ran = true; }));
    EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
}

// A Stop issued before the thread has even run Init must still let Init and Cleanup each run
// exactly once.
TEST(FrameworkThreads, StopRightAfterStartStillRunsInitAndCleanup) {
    std::atomic<int> inits = 0;
    std::atomic<int> cleanups = 0;
    IdThread thread(
        51, [&] { ++inits; }, [&] { ++cleanups; });
    ASSERT_TRUE(thread.Start());
    thread.Stop();
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(cleanups, 1);
}

// RunOnCurrentThread runs Init, the loop and Cleanup on the calling thread. The task posted from
// Init quits the loop, so the call returns right after that task.
TEST(FrameworkThreads, RunOnCurrentThreadRunsTheSequenceOnTheCaller) {
    std::vector<std::string> order;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> sameThread = true;
    // Set to the thread before RunOnCurrentThread is called, because the task reaches Quit through
    // it.
    IdThread* self = nullptr;
    IdThread thread(
        52,
        [&] {
            order.push_back("init");
            if (std::this_thread::get_id() != caller) sameThread = false;
            kit::ThreadManager::PostTask(52, [&] {
                order.push_back("task");
                self->Quit();
            });
        },
        [&] { order.push_back("cleanup"); });
    self = &thread;
    thread.RunOnCurrentThread();
    EXPECT_TRUE(sameThread);
    EXPECT_EQ(order, (std::vector<std::string>{"init", "task", "cleanup"}));
    EXPECT_FALSE(kit::ThreadManager::PostTask(52, [] {})) << "unregistered after its cleanup";
}

// No Start here: the test thread runs the loop itself, and a second thread quits it.
TEST(FrameworkThreads, QuitFromAnotherThreadEndsRunOnCurrentThread) {
    IdThread thread(53);
    std::atomic<bool> registered = false;
    std::thread quitter([&] {
        // A post succeeds only once Init has registered id 53, so the loop is known to be running
        // before Quit is called.
        registered = WaitFor([] { return kit::ThreadManager::PostTask(53, [] {}); });
        thread.Quit();
    });
    thread.RunOnCurrentThread();
    quitter.join();
    EXPECT_TRUE(registered) << "the thread ran its loop";
    EXPECT_FALSE(kit::ThreadManager::PostTask(53, [] {})) << "the loop ended and the id is free";
}

// The hook is set from Init, on the loop's own thread, and must run after each task, including
// between the two.
TEST(MessageLoops, AfterTaskHookRunsWhenEachTaskHasReturned) {
    std::vector<std::string> order;  // only touched on thread 54
    std::atomic<bool> finished = false;
    IdThread thread(54, [&] { kit::MessageLoop::Current()->SetAfterTaskHook([&] { order.push_back("hook"); }); });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted());
    kit::ThreadManager::PostTask(54, [&] { order.push_back("a"); });
    kit::ThreadManager::PostTask(54, [&] {
        order.push_back("b");
        finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    thread.Stop();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "hook", "b", "hook"}));
}

}  // namespace
