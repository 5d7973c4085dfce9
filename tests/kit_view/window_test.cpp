// Windows found by class and handle, listed in the window directory so other processes reach them: their
// messages run on thread 0 in HandleWindowMessage; the UI thread's Qt loop keeps the kit's task order.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/base/thread_manager.h"
#include "kit/view/ui_application.h"
#include "platform/window_directory.h"
#include "tests/kit_view/view_fixture.h"

namespace {

using test::GalleryForm;

// Runs `child` in a forked process (platform calls only) and gives back its exit code.
int InChildProcess(const std::function<int()>& child) {
    pid_t pid = fork();
    if (pid == 0) _exit(child());
    int status = 0;
    // The parent keeps its loop running while the child talks to its windows.
    test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KitViewWindows, FoundByClassAndHandleAndReachedFromAnotherProcess) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Launcher", "skin.xml");
        ASSERT_TRUE(form->Create());
        EXPECT_EQ(kit::Form::FindByClass("Launcher"), form);
        EXPECT_EQ(kit::Form::FromHandle(form->Handle()), form);
        EXPECT_EQ(platform::FindWindowByClass("Launcher"), form->Handle());
        EXPECT_FALSE(platform::IsWindowVisible(form->Handle()));
        form->Show();
        EXPECT_TRUE(platform::IsWindowVisible(form->Handle()));
        EXPECT_TRUE(form->SetProperty("_VRN_LAUNCHER_", form->Handle()));

        // Another process finds the window by class and property, sends a message and waits for its result.
        int code = InChildProcess([] {
            platform::WindowHandle target = platform::FindWindowByClass("Launcher");
            auto property = platform::GetWindowProperty(target, "_VRN_LAUNCHER_");
            if (!property || *property != target) return 1;
            auto result = platform::SendWindowMessage(target, platform::kWmUser + 1201, 40, 2);
            return result ? static_cast<int>(*result) : 2;
        });
        EXPECT_EQ(code, 42);
        ASSERT_EQ(form->messages.size(), 1u);
        EXPECT_EQ(form->messages[0], platform::kWmUser + 1201);
        EXPECT_EQ(form->messageThreads[0], kit::kThreadUi);

        // Its show request brings a hidden window back.
        form->Hide();
        EXPECT_FALSE(platform::IsWindowVisible(form->Handle()));
        InChildProcess([] { return platform::RequestShowWindow(platform::FindWindowByClass("Launcher")) ? 0 : 1; });
        EXPECT_TRUE(test::WaitUntil([&] { return form->IsVisible(); }));

        // A post from this process arrives on a later turn of the loop.
        EXPECT_TRUE(form->PostMessage(platform::kWmUser + 7, 1, 1));
        EXPECT_EQ(form->messages.size(), 1u);
        EXPECT_TRUE(test::WaitUntil([&] { return form->messages.size() == 2; }));

        platform::WindowHandle handle = form->Handle();
        delete form;
        EXPECT_EQ(kit::Form::FromHandle(handle), nullptr);
        EXPECT_FALSE(platform::IsWindowAlive(handle));
    });
}

TEST(KitViewUiLoop, TasksRunInPostOrderFromEveryThreadAndDelayedOnesInTime) {
    test::RunOnUiThread([] {
        std::vector<int> order;
        std::atomic<int> remaining{0};
        auto start = std::chrono::steady_clock::now();
        std::chrono::milliseconds delayedAfter{0};
        kit::ThreadManager::PostDelayedTask(kit::kThreadUi, [&] {
            delayedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            order.push_back(100);
        }, std::chrono::milliseconds(80));
        for (int i = 0; i < 50; ++i) kit::ThreadManager::PostTask(kit::kThreadUi, [&order, i] { order.push_back(i); });
        std::thread other([&] {
            for (int i = 50; i < 100; ++i) {
                ++remaining;
                kit::ThreadManager::PostTask(kit::kThreadUi, [&order, &remaining, i] {
                    order.push_back(i);
                    --remaining;
                });
            }
        });
        other.join();
        ASSERT_TRUE(test::WaitUntil([&] { return order.size() == 101; }));
        for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
        EXPECT_EQ(order.back(), 100);
        EXPECT_GE(delayedAfter.count(), 80);

        int runs = 0;
        kit::ThreadManager::PostRepeatedTask(kit::kThreadUi, [&] { ++runs; }, std::chrono::milliseconds(5), 3);
        EXPECT_TRUE(test::WaitUntil([&] { return runs == 3; }));
        test::Spin(50);
        EXPECT_EQ(runs, 3);
    });
}

TEST(KitViewUiLoop, QuitBeforeRunReturnsAtOnce) {
    test::StartOffscreenUi();
    auto loop = kit::CreateUiMessageLoop();
    bool ran = false;
    loop->PostTask([&] { ran = true; });
    loop->Quit();
    loop->Run();
    EXPECT_FALSE(ran);
}

}  // namespace
