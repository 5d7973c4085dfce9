/*
 * Checks how LauncherData's ShowMsgBox, ShowMsgBoxEx and ShowOptionsBox requests reach the
 * installed DialogPresenter and how their answers come back. The fixture installs an
 * AnsweringPresenter that records each request with its owner window and answers it at once with 1
 * through PostDialogResult, while Answers records each answer and whether it ran on the UI thread.
 * Requests are made from the test thread or the worker thread, then the UI thread is drained twice
 * before anything is read: once for the request posted to it and once for the answer that request
 * posts in turn. TearDown removes the presenter and clears the main window, so the next case
 * starts with neither.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialog_requests.h"
#include "core/launcher_data.h"
#include "kit/base/thread_manager.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/update/test_threads.h"

namespace {

using applytest::Drain;
using applytest::IdThread;
using applytest::RunOn;

// Shows nothing; records every request with its owner and answers it at once.
class AnsweringPresenter : public DialogPresenter {
public:
    // answer_ is the value every callback receives; the fixture passes 1, so each expected list of
    // answers holds only 1s.
    explicit AnsweringPresenter(int answer) : answer_(answer) {}
    void ShowMsgBox(MsgBoxRequest request, platform::WindowHandle owner) override {
        // The lock keeps the three vectors in step if requests are shown from more than one
        // thread.
        std::lock_guard<std::mutex> hold(lock_);
        boxes.push_back(request);
        owners.push_back(owner);
        // The callback is handed on rather than called here, and Answers then confirms it ran on
        // the UI thread.
        PostDialogResult(std::move(request.callback), answer_);
    }
    void ShowOptionsBox(OptionsBoxRequest request, platform::WindowHandle owner) override {
        std::lock_guard<std::mutex> hold(lock_);
        options.push_back(request);
        owners.push_back(owner);
        PostDialogResult(std::move(request.callback), answer_);
    }
    std::vector<MsgBoxRequest> boxes;
    std::vector<OptionsBoxRequest> options;
    // Gets one entry per shown request of either kind, in arrival order, so message boxes and
    // options boxes interleave in it.
    std::vector<platform::WindowHandle> owners;

private:
    std::mutex lock_;
    int answer_;
};

// Answers as they arrive on the UI thread: the value and whether it ran there.
struct Answers {
    std::mutex lock;
    std::vector<int> values;
    // Starts true and turns false for good once any answer runs off the UI thread. It also stays
    // true when no answer arrives, so checks pair it with a check of values.
    bool allOnUi = true;
    DialogResultCallback Callback() {
        // The lambda captures this, so the Answers object must outlive every request that holds
        // one of these callbacks; as a fixture member it lives for the whole case.
        return [this](int value) {
            std::lock_guard<std::mutex> hold(lock);
            values.push_back(value);
            allOnUi = allOnUi && kit::ThreadManager::CurrentThreadId() == kit::kThreadUi;
        };
    }
};

class DialogRequests : public test::FreshLauncherTest {
protected:
    // The shared LauncherData is reset first, and only then is the recording presenter installed.
    void SetUp() override {
        FreshLauncherTest::SetUp();
        SetDialogPresenter(presenter);
    }
    void TearDown() override {
        SetDialogPresenter(nullptr);
        // mainWindow is cleared on the UI thread, the same thread SetMainWindow writes it on.
        RunOn(kit::kThreadUi, [] { LauncherData::Instance().mainWindow = platform::kNoWindow; });
    }
    void SetMainWindow(platform::WindowHandle window) {
        // An ASSERT inside a helper only returns from the helper, so a failed RunOn marks the case
        // as failed but the caller keeps running.
        ASSERT_TRUE(RunOn(kit::kThreadUi, [window] { LauncherData::Instance().mainWindow = window; }));
    }

    IdThread ui{kit::kThreadUi};
    IdThread worker{kit::kThreadWorker};
    std::shared_ptr<AnsweringPresenter> presenter = std::make_shared<AnsweringPresenter>(1);
    Answers answers;
};

// kNoWindow as the owner, with no main window set, leaves nothing to show over: the presenter
// receives neither request and neither callback runs.
TEST_F(DialogRequests, WithoutAnOwnerWindowNothingIsShownAndNoAnswerComes) {
    LauncherData::Instance().ShowMsgBox(platform::kNoWindow, "STRING_NOTICE", "STRING_UPDATE_LAUNCHER", "STRING_CANCEL",
                                        "STRING_CONFIRM", answers.Callback());
    LauncherData::Instance().ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                                            {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                            "STRING_CONFIRM", answers.Callback());
    ASSERT_TRUE(Drain(kit::kThreadUi));
    ASSERT_TRUE(Drain(kit::kThreadUi));
    EXPECT_TRUE(presenter->boxes.empty());
    EXPECT_TRUE(presenter->options.empty());
    EXPECT_TRUE(answers.values.empty());
}

TEST_F(DialogRequests, DefaultPresenterDropsEveryRequest) {
    // With no presenter installed, a request is dropped and its callback never runs, even though a
    // main window is set.
    SetDialogPresenter(nullptr);
    SetMainWindow(41);
    LauncherData::Instance().ShowMsgBox(platform::kNoWindow, "STRING_NOTICE", "STRING_UPDATE_LAUNCHER", "",
                                        "STRING_CONFIRM", answers.Callback());
    ASSERT_TRUE(Drain(kit::kThreadUi));
    ASSERT_TRUE(Drain(kit::kThreadUi));
    EXPECT_TRUE(answers.values.empty());
}

TEST_F(DialogRequests, RequestsOfBothThreadsAreCopiedShownOverTheirOwnerAndAnsweredOnTheUiThread) {
    SetMainWindow(41);
    // The worker's request is made and finished first, so it becomes boxes[0] and owners[0].
    ASSERT_TRUE(RunOn(kit::kThreadWorker, [this] {
        std::string content = "Request Failed: 404";
        LauncherData::Instance().ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "", "", content,
                                              "STRING_CANCEL", "STRING_ERROR_RETRY", "", "", answers.Callback());
        // Changing content after the call shows that the request kept its own copy: the presenter
        // still sees "Request Failed: 404".
        content.assign("changed after the call");
    }));
    // Owner 77 is passed explicitly and is used instead of the main window 41.
    LauncherData::Instance().ShowMsgBox(77, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL",
                                        "STRING_CONFIRM", answers.Callback());
    LauncherData::Instance().ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                                            {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                            "STRING_CONFIRM", answers.Callback());
    ASSERT_TRUE(Drain(kit::kThreadUi));
    ASSERT_TRUE(Drain(kit::kThreadUi));

    ASSERT_EQ(presenter->boxes.size(), 2u);
    const MsgBoxRequest& error = presenter->boxes[0];
    EXPECT_EQ(error.titleKey, "STRING_ERROR_NOTICE");
    EXPECT_EQ(error.contentKey, "");
    EXPECT_EQ(error.contentText, "Request Failed: 404");
    EXPECT_EQ(error.noKey, "STRING_CANCEL");
    EXPECT_EQ(error.yesKey, "STRING_ERROR_RETRY");
    EXPECT_EQ(presenter->boxes[1].contentKey, "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
    ASSERT_EQ(presenter->options.size(), 1u);
    const OptionsBoxRequest& options = presenter->options[0];
    EXPECT_EQ(options.groupName, "shutdown_options");
    EXPECT_EQ(options.optionKeys.size(), 2u);
    // The call names no selection, so the request carries index 0.
    EXPECT_EQ(options.selectedIndex, 0);
    EXPECT_EQ(options.buttonKey, "STRING_CONFIRM");
    // The main window for requests without an owner, the caller's window otherwise.
    EXPECT_EQ(presenter->owners, (std::vector<platform::WindowHandle>{41, 77, 41}));

    std::lock_guard<std::mutex> hold(answers.lock);
    // Three requests give three answers of 1, and each of them ran on the UI thread.
    EXPECT_EQ(answers.values, (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(answers.allOnUi);
}

// Owner 77 is used although no main window was set, so the main window serves only as a fallback
// for requests that have no owner.
TEST_F(DialogRequests, ARequestWithItsOwnWindowNeedsNoMainWindow) {
    LauncherData::Instance().ShowMsgBox(77, "STRING_NOTICE", "STRING_CONFIRM", "", "STRING_CONFIRM",
                                        answers.Callback());
    ASSERT_TRUE(Drain(kit::kThreadUi));
    ASSERT_TRUE(Drain(kit::kThreadUi));
    EXPECT_EQ(presenter->owners, std::vector<platform::WindowHandle>{77});
    EXPECT_EQ(answers.values, std::vector<int>{1});
}

}  // namespace
