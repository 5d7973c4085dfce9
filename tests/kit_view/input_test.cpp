// Mouse and keys into the model's events: clicks, the kit's own caption buttons, caption dragging, Tab
// order, Enter and space on a focused button, text fields, list selection, close requests.

#include <gtest/gtest.h>

#include <QToolTip>
#include <QWheelEvent>

#include "kit/model/text_controls.h"
#include "tests/kit_view/input_helpers.h"
#include "tests/kit_view/view_fixture.h"

namespace {

using test::GalleryForm;

struct Counter {
    int count = 0;
    kit::EventHandler Handler() {
        return [this](const kit::Event&) {
            ++count;
            return true;
        };
    }
};

TEST(KitViewInput, BtnCloseOnlyRaisesItsClickWhileMinbtnMinimises) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        Counter closeClicks, minClicks;
        form->FindControl("btn_close")->AttachEvent(kit::EventType::Click, closeClicks.Handler());
        form->FindControl("minbtn")->AttachEvent(kit::EventType::Click, minClicks.Handler());

        test::ClickControl(*form, "btn_close");
        test::Spin(100);
        EXPECT_EQ(closeClicks.count, 1);
        EXPECT_EQ(kit::Form::FindByClass("Gallery"), form);
        EXPECT_TRUE(form->IsVisible());

        test::ClickControl(*form, "minbtn");
        EXPECT_EQ(minClicks.count, 1);
        EXPECT_TRUE(test::WaitUntil([&] { return form->IsMinimized(); }));
        form->Restore();
        EXPECT_FALSE(form->IsMinimized());
        delete form;
    });
}

TEST(KitViewInput, FocusedButtonIsPressedByEnterAndSpaceAndTabMovesOn) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        Counter clicks;
        kit::Control* plain = form->FindControl("btn_plain");
        plain->AttachEvent(kit::EventType::Click, clicks.Handler());
        form->Window()->SetFocus(plain);
        test::SendKey(*form, Qt::Key_Return);
        test::SendKey(*form, Qt::Key_Space, " ");
        EXPECT_EQ(clicks.count, 2);
        test::SendKey(*form, Qt::Key_Tab);
        EXPECT_EQ(form->Window()->GetFocus(), form->FindControl("opt_a"));
        test::SendKey(*form, Qt::Key_Tab);
        EXPECT_EQ(form->Window()->GetFocus(), form->FindControl("opt_b"));
        test::SendKey(*form, Qt::Key_Space, " ");
        EXPECT_TRUE(form->Find<kit::Option>("opt_b")->IsSelected());
        EXPECT_FALSE(form->Find<kit::Option>("opt_a")->IsSelected());
        // The form's key handler sees every key first.
        EXPECT_EQ(form->keys, (std::vector<int>{kit::kKeyReturn, kit::kKeySpace, kit::kKeyTab, kit::kKeyTab, kit::kKeySpace}));
        delete form;
    });
}

TEST(KitViewInput, DraggingTheCaptionMovesTheWindowButNotOverItsButtons) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->MoveTo(100, 80);
        form->Show();
        kit::Rect before = form->WindowRect();
        EXPECT_EQ(before.left, 100);
        test::SendMouse(*form, QEvent::MouseButtonPress, 200, 15);
        QWidget* widget = kit::WidgetOf(*form);
        QPoint start = widget->mapToGlobal(test::WidgetPoint(*form, 200, 15));
        QMouseEvent move(QEvent::MouseMove, QPointF(test::WidgetPoint(*form, 240, 40)), QPointF(start + QPoint(40, 25)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        test::SendMouse(*form, QEvent::MouseButtonRelease, 240, 40);
        kit::Rect after = form->WindowRect();
        EXPECT_EQ(after.left, before.left + 40);
        EXPECT_EQ(after.top, before.top + 25);

        // A press on a caption button is a click, not a drag.
        kit::Rect min = form->FindControl("btn_close")->GetRect();
        test::SendMouse(*form, QEvent::MouseButtonPress, min.left + 5, min.top + 5);
        EXPECT_EQ(form->Window()->Pushed(), form->FindControl("btn_close"));
        test::SendMouse(*form, QEvent::MouseButtonRelease, min.left + 5, min.top + 5);
        EXPECT_EQ(form->WindowRect(), after);
        delete form;
    });
}

TEST(KitViewInput, TextFieldTakesTypedDigitsAndReportsReturn) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        auto* edit = form->Find<kit::RichEdit>("edit");
        Counter changes, returns, kills;
        edit->AttachEvent(kit::EventType::TextChange, changes.Handler());
        edit->AttachEvent(kit::EventType::Return, returns.Handler());
        edit->AttachEvent(kit::EventType::KillFocus, kills.Handler());
        test::ClickControl(*form, "edit");
        EXPECT_EQ(form->Window()->GetFocus(), edit);
        test::SendKey(*form, Qt::Key_1, "1");
        test::SendKey(*form, Qt::Key_A, "a");
        test::SendKey(*form, Qt::Key_2, "2");
        EXPECT_EQ(edit->GetText(), "12");
        EXPECT_EQ(changes.count, 2);
        test::SendKey(*form, Qt::Key_Backspace);
        EXPECT_EQ(edit->GetText(), "1");
        test::SendKey(*form, Qt::Key_Return);
        EXPECT_EQ(returns.count, 1);
        test::SendKey(*form, Qt::Key_Tab);
        EXPECT_EQ(kills.count, 1);
        test::SavePng(kit::RenderForm(*form), "gallery_input.png");
        delete form;
    });
}

TEST(KitViewInput, ClickOnListItemSelectsIt) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        auto* list = form->Find<kit::ListBox>("list");
        Counter selects;
        list->AttachEvent(kit::EventType::Select, selects.Handler());
        test::ClickControl(*form, "item1");
        EXPECT_EQ(list->CurSel(), 1);
        EXPECT_EQ(selects.count, 1);
        kit::Rect item = form->FindControl("item1")->GetRect();
        QImage image = kit::RenderForm(*form);
        QColor c = image.pixelColor(test::WidgetPoint(*form, item.right - 30, item.top + 3));
        EXPECT_EQ(c, QColor(0xff, 0xb9, 0x00));
        delete form;
    });
}

TEST(KitViewInput, HoverToolTipWheelAndFadeIn) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        QWidget* widget = kit::WidgetOf(*form);

        // Hover: raised after the mouse rests on the control.
        Counter hovers;
        kit::Control* plain = form->FindControl("btn_plain");
        plain->AttachEvent(kit::EventType::MouseHover, hovers.Handler());
        kit::Rect r = plain->GetRect();
        test::SendMouse(*form, QEvent::MouseMove, r.left + 5, r.top + 5, Qt::NoButton);
        EXPECT_TRUE(test::WaitUntil([&] { return hovers.count == 1; }));

        // Tool tips: "<n>" is a line break.
        kit::Rect min = form->FindControl("minbtn")->GetRect();
        QPoint at = test::WidgetPoint(*form, min.left + 5, min.top + 5);
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        EXPECT_EQ(QToolTip::text(), QString("Minimise\nto the task bar"));

        // The wheel scrolls the list under the mouse.
        auto* list = form->Find<kit::ListBox>("list");
        ASSERT_GT(list->ScrollRange(), 0);
        Counter scrolls;
        list->AttachEvent(kit::EventType::ScrollChange, scrolls.Handler());
        kit::Rect lr = list->GetRect();
        QPoint inList = test::WidgetPoint(*form, lr.left + 10, lr.top + 10);
        QWheelEvent wheel(QPointF(inList), QPointF(widget->mapToGlobal(inList)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        EXPECT_GT(list->ScrollPos(), 0);
        EXPECT_EQ(scrolls.count, 1);

        // Fading in: part-transparent at first, whole after the animation.
        kit::Control* dest = form->FindControl("dest_img");
        dest->SetVisible(false);
        dest->SetFadeVisible(true);
        QColor first = kit::RenderForm(*form).pixelColor(test::WidgetPoint(*form, dest->GetRect().left + 2, dest->GetRect().top + 2));
        EXPECT_GT(first.red(), 0x8e + 10);
        EXPECT_TRUE(test::WaitUntil([&] {
            QColor c = kit::RenderForm(*form).pixelColor(test::WidgetPoint(*form, dest->GetRect().left + 2, dest->GetRect().top + 2));
            return c == QColor(0x8e, 0x99, 0xa6);
        }));
        delete form;
    });
}

class KeepOpenForm : public GalleryForm {
public:
    KeepOpenForm() : GalleryForm("KeepOpen", "skin.xml") {}
    bool OnCloseMessage(int result) override {
        requests.push_back(result);
        return keepOpen;
    }
    bool OnSystemCommand(kit::SystemCommand command) override {
        commands.push_back(command);
        return consumeCommands;
    }
    std::vector<int> requests;
    std::vector<kit::SystemCommand> commands;
    bool keepOpen = true;
    bool consumeCommands = true;
};

TEST(KitViewInput, DesktopCloseIsTheSystemCommandAndOnlyTheKitsCloseReachesOnCloseMessage) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new KeepOpenForm();
        ASSERT_TRUE(form->Create());
        form->Show();
        bool destroyed = false;
        form->SetDestroyedCallback([&] { destroyed = true; });

        // The desktop's close (its close button, Alt+F4, the task bar) and a command from code reach the form
        // as the system close; consumed, the window stays and no close request is made.
        kit::WidgetOf(*form)->close();
        form->SendSystemCommand(kit::SystemCommand::Close);
        test::Spin(50);
        EXPECT_EQ(form->commands, (std::vector<kit::SystemCommand>{kit::SystemCommand::Close, kit::SystemCommand::Close}));
        EXPECT_TRUE(form->requests.empty());
        EXPECT_EQ(kit::Form::FindByClass("KeepOpen"), form);

        // The kit's own close is posted and reaches OnCloseMessage once, without a system command.
        form->CloseWithResult(5);
        EXPECT_TRUE(form->requests.empty());
        ASSERT_TRUE(test::WaitUntil([&] { return form->requests.size() == 1; }));
        test::Spin(50);
        EXPECT_EQ(form->requests, std::vector<int>{5});
        EXPECT_EQ(form->commands.size(), 2u);

        // Not consumed: the kit closes the window with its own close (result 0).
        form->consumeCommands = false;
        form->keepOpen = false;
        kit::WidgetOf(*form)->close();
        ASSERT_TRUE(test::WaitUntil([&] { return destroyed; }));
        EXPECT_EQ(kit::Form::FindByClass("KeepOpen"), nullptr);
    });
}

class HoverHookForm : public GalleryForm {
public:
    HoverHookForm() : GalleryForm("HoverHook", "skin.xml") {}
    bool OnMouseMoveMessage(kit::Point clientPoint) override {
        moves.push_back(clientPoint);
        return consume;
    }
    std::vector<kit::Point> moves;
    bool consume = true;
};

TEST(KitViewInput, TheFormSeesEveryMouseMoveFirstAndMayConsumeIt) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new HoverHookForm();
        ASSERT_TRUE(form->Create());
        form->Show();
        kit::Control* button = form->FindControl("btn_plain");
        const kit::Rect& r = button->GetRect();
        kit::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        test::SendMouse(*form, QEvent::MouseMove, centre.x, centre.y, Qt::NoButton);
        ASSERT_EQ(form->moves.size(), 1u);
        EXPECT_EQ(form->moves[0], centre);
        EXPECT_NE(button->State(), kit::ControlState::Hot);
        form->consume = false;
        test::SendMouse(*form, QEvent::MouseMove, centre.x, centre.y, Qt::NoButton);
        EXPECT_EQ(form->moves.size(), 2u);
        EXPECT_EQ(button->State(), kit::ControlState::Hot);
        delete form;
    });
}

}  // namespace
