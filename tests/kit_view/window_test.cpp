// Windows found by class and handle, listed in the window directory so other processes reach them: their
// messages run on thread 0 in HandleWindowMessage; the UI thread's Qt loop keeps the kit's task order.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "kit/base/framework_thread.h"
#include "kit/base/thread_manager.h"
#include "kit/view/qt_access.h"
#include "kit/view/ui_application.h"
#include "platform/window_directory.h"
#include "tests/kit_view/view_fixture.h"

namespace {

using test::GalleryForm;

// Runs `child` in a forked process (platform calls only) and gives back its exit code.
int InChildProcess(const std::function<int()>& child, pid_t* childPid = nullptr) {
    // fork copies the whole process, but the child only makes platform calls and leaves through
    // _exit, so the parent's Qt objects and static destructors never run in it.
    pid_t pid = fork();
    // The child's return value becomes its exit status; only its low 8 bits reach the parent,
    // which is enough for the small codes the tests use.
    if (pid == 0) _exit(child());
    // The pid is handed out before the wait so that the caller can compare it with the sender the
    // form records for the child's message.
    if (childPid != nullptr) *childPid = pid;
    int status = 0;
    // The parent keeps its loop running while the child talks to its windows.
    test::SpinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    // A child killed by a signal, rather than exiting, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The form registers its class and handle both in the kit's own lookup and in the platform window
// directory. Another process can reach it only through the directory.
TEST(KitViewWindows, FoundByClassAndHandleAndReachedFromAnotherProcess) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Launcher", "skin.xml");
        ASSERT_TRUE(form->Create());
        EXPECT_EQ(kit::Form::FindByClass("Launcher"), form);
        EXPECT_EQ(kit::Form::FromHandle(form->Handle()), form);
        EXPECT_EQ(platform::FindWindowByClass("Launcher"), form->Handle());
        // A created window stays hidden until Show.
        EXPECT_FALSE(platform::IsWindowVisible(form->Handle()));
        form->Show();
        EXPECT_TRUE(platform::IsWindowVisible(form->Handle()));
        // The property holds the window's own handle, so the child can check that the window it
        // found by class is the one that set it.
        EXPECT_TRUE(form->SetProperty("_VRN_LAUNCHER_", form->Handle()));

        // Another process finds the window by class and property, sends a message and waits for its result;
        // the form sees who sent it.
        pid_t child = 0;
        // The child answers 1 when the property is missing or wrong, 2 when the send gives no
        // result, and otherwise the form's reply to the arguments 40 and 2. So the 42 expected
        // below separates all three cases.
        int code = InChildProcess(
            [] {
                platform::WindowHandle target = platform::FindWindowByClass("Launcher");
                auto property = platform::GetWindowProperty(target, "_VRN_LAUNCHER_");
                if (!property || *property != target) return 1;
                auto result = platform::SendWindowMessage(target, platform::kWmUser + 1201, 40, 2);
                return result ? static_cast<int>(*result) : 2;
            },
            &child);
        EXPECT_EQ(code, 42);
        // The send was handled while InChildProcess spun the loop, so by now it sits in the form's
        // record, and it is the only entry there.
        ASSERT_EQ(form->messages.size(), 1u);
        EXPECT_EQ(form->senders[0], child);
        EXPECT_EQ(form->messages[0], platform::kWmUser + 1201);
        // Messages from another process are handled on the UI thread.
        EXPECT_EQ(form->messageThreads[0], kit::kThreadUi);

        // Its show request brings a hidden window back.
        form->Hide();
        EXPECT_FALSE(platform::IsWindowVisible(form->Handle()));
        // The child's code is ignored here. The show request arrives later on the loop, so
        // visibility is waited for instead.
        InChildProcess([] { return platform::RequestShowWindow(platform::FindWindowByClass("Launcher")) ? 0 : 1; });
        EXPECT_TRUE(test::SpinUntil([&] { return form->IsVisible(); }));

        // A post from this process arrives on a later turn of the loop.
        EXPECT_TRUE(form->PostMessage(platform::kWmUser + 7, 1, 1));
        // Right after the post the handler has not run yet, so the count is still 1.
        EXPECT_EQ(form->messages.size(), 1u);
        EXPECT_TRUE(test::SpinUntil([&] { return form->messages.size() == 2; }));
        // A post made inside this process is recorded with this process's own id as its sender.
        EXPECT_EQ(form->senders[1], getpid());

        // The handle is saved first because the form cannot be asked for it once deleted.
        platform::WindowHandle handle = form->Handle();
        delete form;
        EXPECT_EQ(kit::Form::FromHandle(handle), nullptr);
        // After the delete, the platform reports the handle as no longer alive, not just unmapped.
        EXPECT_FALSE(platform::IsWindowAlive(handle));
    });
}

// This form gives itself a title text id and can be made a popup; everything else comes from
// GalleryForm.
class TitledForm : public GalleryForm {
public:
    TitledForm(std::string className, bool popup = false)
        : GalleryForm(std::move(className), "skin.xml"), popup_(popup) {}
    // The id is resolved through the skin's current language, so the title changes when the skin
    // reloads.
    std::string TitleTextId() const override { return "STRING_TITLE"; }
    bool IsPopup() const override { return popup_; }

private:
    bool popup_;
};

TEST(KitViewWindows, TitleComesFromItsTextIdAndFollowsALanguageReload) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* titled = new TitledForm("Titled");
        auto* plain = new GalleryForm("Plain", "skin.xml");
        ASSERT_TRUE(titled->Create());
        ASSERT_TRUE(plain->Create());
        EXPECT_EQ(kit::WidgetOf(*titled)->windowTitle(), "Gallery");
        // A form with no title text id gets an empty title.
        EXPECT_EQ(kit::WidgetOf(*plain)->windowTitle(), "");
        // Switching the language to "ar" and reloading re-resolves the titles of windows that
        // already exist.
        skin.skin.Start("resources/", "themes/default", "ar");
        skin.skin.Reload();
        EXPECT_EQ(kit::WidgetOf(*titled)->windowTitle(), QString::fromUtf8("معرض"));
        // Untitled dialogs carry the nearest owner's title, an untitled owner's dialog none.
        auto* dialog = new GalleryForm("Dialog", "dialog.xml");
        ASSERT_TRUE(dialog->Create(titled));
        auto* inner = new GalleryForm("Inner", "dialog.xml");
        // Inner's owner is itself untitled, so its title comes from two levels up, from titled.
        ASSERT_TRUE(inner->Create(dialog));
        auto* plainDialog = new GalleryForm("PlainDialog", "dialog.xml");
        ASSERT_TRUE(plainDialog->Create(plain));
        EXPECT_EQ(kit::WidgetOf(*dialog)->windowTitle(), QString::fromUtf8("معرض"));
        EXPECT_EQ(kit::WidgetOf(*inner)->windowTitle(), QString::fromUtf8("معرض"));
        EXPECT_EQ(kit::WidgetOf(*plainDialog)->windowTitle(), "");
        // Dialogs are deleted before the owners they were created on.
        delete inner;
        delete dialog;
        delete plainDialog;
        delete titled;
        delete plain;
    });
}

TEST(KitViewWindows, TheIconComesFromASkinImage) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Iconic", "skin.xml");
        // Setting the icon fails while the form has no window yet.
        EXPECT_FALSE(form->SetWindowIcon({"logo.png"})) << "no window yet";
        ASSERT_TRUE(form->Create());
        EXPECT_FALSE(form->SetWindowIcon({"missing.png"}));
        // A list with any missing image fails as a whole and leaves the icon unset, as the isNull
        // check below shows.
        EXPECT_FALSE(form->SetWindowIcon({"logo.png", "missing.png"})) << "one size missing";
        EXPECT_TRUE(kit::WidgetOf(*form)->windowIcon().isNull());
        struct Case {
            const char* image;
        };
        // As the skin's image attributes write it: bare, as an image string, from the shared folder.
        for (const Case& c : {Case{"logo.png"}, Case{"file='dot.png'"}, Case{"../public/bk_shadow.png"}}) {
            EXPECT_TRUE(form->SetWindowIcon({c.image})) << c.image;
            EXPECT_FALSE(kit::WidgetOf(*form)->windowIcon().isNull()) << c.image;
        }
        // One picture per size, and a dialog made later shows its owner's icon.
        ASSERT_TRUE(form->SetWindowIcon({"logo.png", "dot.png"}));
        // There is one size per image given, so two images give two sizes.
        QList<QSize> sizes = kit::WidgetOf(*form)->windowIcon().availableSizes();
        EXPECT_EQ(sizes.size(), 2);
        auto* dialog = new GalleryForm("IconicDialog", "dialog.xml");
        ASSERT_TRUE(dialog->Create(form));
        // A dialog created after its owner's icon was set gets the same sizes.
        EXPECT_EQ(kit::WidgetOf(*dialog)->windowIcon().availableSizes(), sizes);
        delete dialog;
        delete form;
    });
}

TEST(KitViewWindows, DialogsBelongToTheirOwnerAndPopupsLeaveTheOwnerActive) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("Owner", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->Show();
        ASSERT_TRUE(test::SpinUntil([&] { return owner->HasKeyboardFocus(); }));

        auto* dialog = new GalleryForm("Child", "dialog.xml");
        ASSERT_TRUE(dialog->Create(owner));
        QWidget* dialogWidget = kit::WidgetOf(*dialog);
        EXPECT_EQ(dialogWidget->windowType(), Qt::Dialog);
        // The transient parent ties the dialog's window to its owner's window at the platform
        // level.
        EXPECT_EQ(dialogWidget->windowHandle()->transientParent(), kit::WidgetOf(*owner)->windowHandle());
        EXPECT_EQ(kit::WidgetOf(*owner)->windowType(), Qt::Window);

        // Both ways of showing a popup keep the owner focused and active.
        auto* popup = new TitledForm("Popup", true);
        ASSERT_TRUE(popup->Create(owner));
        QWidget* popupWidget = kit::WidgetOf(*popup);
        // A popup is a tool-tip window that refuses focus, which is why showing it cannot take
        // activation from its owner.
        EXPECT_EQ(popupWidget->windowType(), Qt::ToolTip);
        EXPECT_TRUE(popupWidget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        for (bool activate : {false, true}) {
            popup->Show(activate);
            // Pending events are drained before checking, so any focus change the show could cause
            // has already happened.
            test::DrainUi();
            EXPECT_TRUE(popup->IsVisible());
            EXPECT_TRUE(owner->HasKeyboardFocus()) << activate;
            EXPECT_EQ(QApplication::activeWindow(), kit::WidgetOf(*owner)) << activate;
            popup->Hide();
        }
        delete popup;
        delete dialog;
        delete owner;
    });
}

TEST(KitViewUiLoop, TasksRunInPostOrderFromEveryThreadAndDelayedOnesInTime) {
    test::RunOnUiThread([] {
        std::vector<int> order;
        std::atomic<int> remaining{0};
        auto start = std::chrono::steady_clock::now();
        std::chrono::milliseconds delayedAfter{0};
        // The delayed task is posted first, but it falls due 80 ms later, so it must run after all
        // 100 immediate tasks.
        kit::ThreadManager::PostDelayedTask(
            kit::kThreadUi,
            [&] {
                delayedAfter =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                order.push_back(100);
            },
            std::chrono::milliseconds(80));
        // These tasks cannot run while this lambda holds the UI thread. They run only once
        // SpinUntil turns the loop.
        for (int i = 0; i < 50; ++i) kit::ThreadManager::PostTask(kit::kThreadUi, [&order, i] { order.push_back(i); });
        // The other thread is joined before the loop turns, so its 50 posts all queue behind the
        // first 50. The expected order is therefore 0 to 99.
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
        // The 101 entries are 100 immediate tasks plus the delayed one.
        ASSERT_TRUE(test::SpinUntil([&] { return order.size() == 101; }));
        for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
        EXPECT_EQ(order.back(), 100);
        EXPECT_GE(delayedAfter.count(), 80);

        int runs = 0;
        kit::ThreadManager::PostRepeatedTask(
            kit::kThreadUi, [&] { ++runs; }, std::chrono::milliseconds(5), 3);
        // The task repeats every 5 ms and stops after 3 runs.
        EXPECT_TRUE(test::SpinUntil([&] { return runs == 3; }));
        // Due after a fourth run would have been.
        bool sentinel = false;
        kit::ThreadManager::PostDelayedTask(
            kit::kThreadUi, [&] { sentinel = true; }, std::chrono::milliseconds(25));
        EXPECT_TRUE(test::SpinUntil([&] { return sentinel; }));
        // The sentinel has run after the time a fourth run would have come, so a count of 3 shows
        // the repeat limit is kept.
        EXPECT_EQ(runs, 3);
    });
}

// Thread 0 on the UI loop, running `body` as its first task; the loop ends only when something quits it.
class OpenUiThread : public kit::FrameworkThread {
public:
    explicit OpenUiThread(std::function<void()> body) : FrameworkThread("OpenUiThread"), body_(std::move(body)) {}

protected:
    std::unique_ptr<kit::MessageLoop> CreateLoop() override { return kit::CreateUiMessageLoop(); }
    // The thread registers as the UI thread before posting, so the post lands in this loop and the
    // body runs as its first task.
    void Init() override {
        kit::ThreadManager::RegisterThread(kit::kThreadUi);
        kit::ThreadManager::PostTask(kit::kThreadUi, [this] { body_(); });
    }
    // Cleanup unregisters, so a later test can register a UI thread again.
    void Cleanup() override { kit::ThreadManager::UnregisterThread(); }

private:
    std::function<void()> body_;
};

// Tasks queued before QuitUiAfterQueuedTasks still run; tasks posted after it never do.
TEST(KitViewUiLoop, QuitAfterQueuedTasksRunsWhatWasQueuedFirst) {
    test::StartOffscreenUi();
    std::vector<std::string> ran;
    std::atomic<bool> workerDone = false;
    OpenUiThread thread([&] {
        kit::ThreadManager::PostTask(kit::kThreadUi, [&] { ran.push_back("queued"); });
        // A worker's last message, queued before the quit.
        std::thread worker([&] {
            // The worker is joined before the quit, so its task is certainly queued ahead of the
            // quit.
            kit::ThreadManager::PostTask(kit::kThreadUi, [&] { ran.push_back("worker"); });
            workerDone = true;
        });
        worker.join();
        kit::QuitUiAfterQueuedTasks();
        // This task is posted after the quit and must not run.
        kit::ThreadManager::PostTask(kit::kThreadUi, [&] { ran.push_back("late"); });
        // The body finishes its own task before any queued one runs, so "body" comes first.
        ran.push_back("body");
    });
    // This call blocks until the loop quits.
    thread.RunOnCurrentThread();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(ran, (std::vector<std::string>{"body", "queued", "worker"}));
}

TEST(KitViewUiLoop, QuitBeforeRunReturnsAtOnce) {
    test::StartOffscreenUi();
    auto loop = kit::CreateUiMessageLoop();
    bool ran = false;
    loop->PostTask([&] { ran = true; });
    // Unlike QuitUiAfterQueuedTasks, a plain Quit before Run drops the queued task, and Run
    // returns without running anything.
    loop->Quit();
    loop->Run();
    EXPECT_FALSE(ran);
}

}  // namespace
