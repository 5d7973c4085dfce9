// The modal-dialog pattern: the owner disabled and dimmed while the dialog is open (and free again as it fades
// out), the result posted to the UI thread after the dialog has closed, the focus back on the owner.

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QWindow>

#include "kit/model/text_controls.h"

#include "kit/base/thread_manager.h"
#include "kit/view/form_widget.h"
#include "kit/view/qt_access.h"
#include "tests/kit_view/input_helpers.h"
#include "tests/kit_view/view_fixture.h"

namespace {

using test::GalleryForm;

// A dialog whose buttons close it with 1 and 2, re-enabling and focusing its owner first.
class Dialog : public GalleryForm {
public:
    Dialog() : GalleryForm("Dialog", "dialog.xml") {}
    void BuildWindow() override {
        FindControl("btn_yes")->AttachEvent(kit::EventType::Click, [this](const kit::Event&) {
            CloseWithResult(1);
            return true;
        });
        FindControl("btn_no")->AttachEvent(kit::EventType::Click, [this](const kit::Event&) {
            CloseWithResult(2);
            return true;
        });
    }
    void CloseWithResult(int result) override {
        if (Form* owner = Owner()) {
            owner->EnableWindow(true);
            owner->BringToFront();
        }
        Form::CloseWithResult(result);
    }
};

TEST(KitViewModal, OwnerIsDisabledAndDimmedWhileOpenAndGetsResultAndFocusAfter) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->MoveTo(50, 40);
        owner->Show();
        int ownerClicks = 0;
        owner->FindControl("btn_plain")->AttachEvent(kit::EventType::Click, [&](const kit::Event&) {
            ++ownerClicks;
            return true;
        });

        std::vector<int> results;
        bool dialogGoneWhenCalled = false;
        bool ownerEnabledWhenCalled = false;
        int callbackThread = -1;
        auto* dialog = new Dialog();
        ASSERT_TRUE(dialog->ShowModal(owner, [&](int result) {
            results.push_back(result);
            dialogGoneWhenCalled = kit::Form::FindByClass("Dialog") == nullptr;
            ownerEnabledWhenCalled = owner->IsWindowEnabled();
            callbackThread = kit::ThreadManager::CurrentThreadId();
        }));
        EXPECT_FALSE(owner->IsWindowEnabled());
        EXPECT_TRUE(dialog->IsVisible());
        EXPECT_EQ(dialog->Owner(), owner);
        // "expand" 0,0: the dialog covers its owner exactly.
        EXPECT_EQ(dialog->WindowRect(), owner->WindowRect());
        EXPECT_TRUE(test::SpinUntil([&] { return dialog->HasKeyboardFocus(); }));

        // The dialog's own picture holds its owner's, dimmed by the half-transparent black: the owner's white
        // body at half brightness, its caption darker still; the dialog's panel opaque white in the middle.
        // Opaque everywhere, so a desktop without a compositor shows the same.
        QImage picture = kit::RenderForm(*dialog);
        test::SavePng(picture, "modal_over_owner.png");
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 255);
        QColor body = picture.pixelColor(test::WidgetPoint(*dialog, 10, 380));
        EXPECT_NEAR(body.red(), 127, 3);
        EXPECT_NEAR(body.green(), 127, 3);
        QColor caption = picture.pixelColor(test::WidgetPoint(*dialog, 200, 15));
        EXPECT_LT(caption.blue(), 0x40 / 2 + 3);
        EXPECT_EQ(picture.pixelColor(test::WidgetPoint(*dialog, 240, 140)), QColor(Qt::white));

        // The disabled owner takes no input.
        test::ClickControl(*owner, "btn_plain");
        EXPECT_EQ(ownerClicks, 0);

        test::ClickControl(*dialog, "btn_yes");
        ASSERT_TRUE(test::SpinUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results, std::vector<int>{1});
        EXPECT_TRUE(dialogGoneWhenCalled);
        EXPECT_TRUE(ownerEnabledWhenCalled);
        EXPECT_EQ(callbackThread, kit::kThreadUi);
        EXPECT_TRUE(owner->IsWindowEnabled());
        EXPECT_TRUE(test::SpinUntil([&] { return owner->HasKeyboardFocus(); }));
        test::ClickControl(*owner, "btn_plain");
        EXPECT_EQ(ownerClicks, 1);
        test::SavePng(kit::RenderForm(*owner), "modal_after_close.png");
        delete owner;
    });
}

TEST(KitViewModal, CaptionCloseButtonClosesTheDialogAndTheOwnerIsEnabledAgain) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->Show();
        int result = -1;
        auto* dialog = new Dialog();
        ASSERT_TRUE(dialog->ShowModal(owner, [&](int r) { result = r; }));
        test::ClickControl(*dialog, "closebtn");
        ASSERT_TRUE(test::SpinUntil([&] { return result == 0; }));
        EXPECT_TRUE(owner->IsWindowEnabled());
        EXPECT_EQ(kit::Form::FindByClass("Dialog"), nullptr);
        delete owner;
    });
}

// A dialog whose system close gives its current choice as the result (as an options box does).
class ChoiceDialog : public Dialog {
public:
    ChoiceDialog(int choice, std::vector<int>& closeMessages) : choice_(choice), closeMessages_(closeMessages) {}
    bool OnSystemCommand(kit::SystemCommand command) override {
        if (command != kit::SystemCommand::Close) return false;
        CloseWithResult(choice_);
        return true;
    }
    bool OnCloseMessage(int result) override {
        closeMessages_.push_back(result);
        return false;
    }

private:
    int choice_;
    std::vector<int>& closeMessages_;
};

TEST(KitViewModal, DesktopCloseOnADialogGivesWhatItsSystemCommandGives) {
    for (int choice : {0, 3}) {
        test::RunOnUiThread([choice] {
            test::ViewSkin skin;
            auto* owner = new GalleryForm("Gallery", "skin.xml");
            ASSERT_TRUE(owner->Create());
            owner->Show();
            std::vector<int> results;
            std::vector<int> closeMessages;
            auto* dialog = new ChoiceDialog(choice, closeMessages);
            ASSERT_TRUE(dialog->ShowModal(owner, [&](int r) { results.push_back(r); }));
            kit::WidgetOf(*dialog)->close();
            ASSERT_TRUE(test::SpinUntil([&] { return !results.empty(); }));
            test::DrainUi();
            EXPECT_EQ(results, std::vector<int>{choice});
            EXPECT_EQ(closeMessages, std::vector<int>{choice});
            EXPECT_TRUE(owner->IsWindowEnabled());
            delete owner;
        });
    }
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(KitViewModal, TheDialogFollowsEveryRepaintOfItsOwner) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->Show();
        auto* dialog = new Dialog();
        ASSERT_TRUE(dialog->ShowModal(owner, {}));
        PaintCounter counter;
        kit::WidgetOf(*dialog)->installEventFilter(&counter);
        test::DrainUi();
        auto* progress = owner->Find<kit::Progress>("progress");
        ASSERT_NE(progress, nullptr);
        kit::Rect bar = progress->GetRect();
        QPoint probe = test::WidgetPoint(*dialog, bar.left + bar.Width() * 3 / 4, (bar.top + bar.bottom) / 2);
        QColor before = kit::RenderForm(*dialog).pixelColor(probe);
        for (int value : {20, 90}) {
            int paintsBefore = counter.paints;
            progress->SetValue(value);
            EXPECT_TRUE(test::SpinUntil([&] { return counter.paints > paintsBefore; })) << value;
        }
        // The moved bar shows, dimmed, in the dialog's picture.
        EXPECT_NE(kit::RenderForm(*dialog).pixelColor(probe), before);
        kit::WidgetOf(*dialog)->removeEventFilter(&counter);
        dialog->Close();
        // The dialog paints with the skin until its fade-out ends: the skin must outlive it.
        EXPECT_TRUE(test::SpinUntil([] { return kit::Form::FindByClass("Dialog") == nullptr; }));
        delete owner;
    });
}

// A dialog fading out takes no more input: the desktop hands it to the owner, which takes it again at once.
// A dialog the owner opens meanwhile keeps the owner held and the focus when the first one goes.
TEST(KitViewModal, AFadingDialogLetsInputThroughAndADialogOpenedMeanwhileStaysInFront) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->Show();
        int firstResult = 0;
        auto* first = new GalleryForm("Dialog", "dialog.xml");
        ASSERT_TRUE(first->ShowModal(owner, [&](int result) { firstResult = result; }));
        QWindow* fading = kit::WidgetOf(*first)->windowHandle();
        ASSERT_NE(fading, nullptr);
        EXPECT_FALSE(fading->flags().testFlag(Qt::WindowTransparentForInput));

        first->Close(1);
        EXPECT_TRUE(fading->flags().testFlag(Qt::WindowTransparentForInput)) << "input goes through";
        EXPECT_TRUE(owner->IsWindowEnabled()) << "the owner takes the input";

        auto* second = new GalleryForm("Dialog", "dialog.xml");
        ASSERT_TRUE(second->ShowModal(owner, {}));
        ASSERT_TRUE(test::SpinUntil([&] { return firstResult == 1; }));
        EXPECT_FALSE(owner->IsWindowEnabled()) << "the second dialog holds the owner";
        EXPECT_TRUE(test::SpinUntil([&] { return second->HasKeyboardFocus(); }));
        EXPECT_FALSE(owner->HasKeyboardFocus());

        second->Close(0);
        ASSERT_TRUE(test::SpinUntil([&] { return kit::Form::FindByClass("Dialog") == nullptr; }));
        EXPECT_TRUE(owner->IsWindowEnabled());
        delete owner;
    });
}

TEST(KitViewModal, WithoutOwnerNothingIsShownAndNoResultComes) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        bool called = false;
        auto* dialog = new Dialog();
        EXPECT_FALSE(dialog->ShowModal(nullptr, [&](int) { called = true; }));
        test::DrainUi();
        EXPECT_FALSE(called);
        EXPECT_FALSE(dialog->IsVisible());
        delete dialog;
    });
}

}  // namespace
