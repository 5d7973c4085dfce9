// The modal-dialog pattern: the owner disabled and dimmed while the dialog is open, the result posted to
// the UI thread after the dialog has closed, the focus back on the owner.

#include <gtest/gtest.h>

#include <QPainter>

#include "kit/base/thread_manager.h"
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

// The desktop's picture: the owner with the dialog over it.
QImage Composite(const kit::Form& owner, const kit::Form& dialog) {
    QImage picture = kit::RenderForm(owner);
    QPainter painter(&picture);
    QPoint ownerOrigin = kit::WidgetOf(owner)->pos();
    painter.drawImage(kit::WidgetOf(dialog)->pos() - ownerOrigin, kit::RenderForm(dialog));
    return picture;
}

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
        EXPECT_TRUE(test::WaitUntil([&] { return dialog->HasKeyboardFocus(); }));

        QImage picture = Composite(*owner, *dialog);
        test::SavePng(picture, "modal_over_owner.png");
        // Dimmed by the dialog's half-transparent black: the owner's white body at half brightness, its
        // caption darker still; the dialog's panel opaque white in the middle.
        QColor body = picture.pixelColor(test::WidgetPoint(*owner, 10, 380));
        EXPECT_NEAR(body.red(), 127, 3);
        EXPECT_NEAR(body.green(), 127, 3);
        QColor caption = picture.pixelColor(test::WidgetPoint(*owner, 200, 15));
        EXPECT_LT(caption.blue(), 0x40 / 2 + 3);
        EXPECT_EQ(picture.pixelColor(test::WidgetPoint(*owner, 240, 140)), QColor(Qt::white));

        // The disabled owner takes no input.
        test::ClickControl(*owner, "btn_plain");
        EXPECT_EQ(ownerClicks, 0);

        test::ClickControl(*dialog, "btn_yes");
        ASSERT_TRUE(test::WaitUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results, std::vector<int>{1});
        EXPECT_TRUE(dialogGoneWhenCalled);
        EXPECT_TRUE(ownerEnabledWhenCalled);
        EXPECT_EQ(callbackThread, kit::kThreadUi);
        EXPECT_TRUE(owner->IsWindowEnabled());
        EXPECT_TRUE(test::WaitUntil([&] { return owner->HasKeyboardFocus(); }));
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
        ASSERT_TRUE(test::WaitUntil([&] { return result == 0; }));
        EXPECT_TRUE(owner->IsWindowEnabled());
        EXPECT_EQ(kit::Form::FindByClass("Dialog"), nullptr);
        delete owner;
    });
}

TEST(KitViewModal, WithoutOwnerNothingIsShownAndNoResultComes) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        bool called = false;
        auto* dialog = new Dialog();
        EXPECT_FALSE(dialog->ShowModal(nullptr, [&](int) { called = true; }));
        test::Spin(100);
        EXPECT_FALSE(called);
        EXPECT_FALSE(dialog->IsVisible());
        delete dialog;
    });
}

}  // namespace
