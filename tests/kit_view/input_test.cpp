// Mouse and keys into the model's events: clicks, the kit's own caption buttons, caption dragging, Tab
// order, Enter and space on a focused button, text fields, list selection, close requests.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <QToolTip>
#include <QWheelEvent>

#include "kit/model/text_controls.h"
#include "tests/kit_view/input_helpers.h"
#include "tests/kit_view/view_fixture.h"

namespace {

using test::GalleryForm;

// Counts every event raised on the handlers it hands out. The handler keeps a pointer to this
// Counter, so the Counter must outlive any control that can still raise the event; each test
// deletes its form before its counters leave scope.
struct Counter {
    int count = 0;
    kit::EventHandler Handler() {
        return [this](const kit::Event&) {
            ++count;
            return true;
        };
    }
};

// The kit's own close button only raises its Click and leaves the form open and registered, while
// the minimise button both raises Click and minimises the window.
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
        // Runs pending UI work first, so a close deferred to the event loop would already show in
        // the checks below.
        test::DrainUi();
        EXPECT_EQ(closeClicks.count, 1);
        // The form is still found under its class name, so clicking btn_close did not close or
        // unregister it.
        EXPECT_EQ(kit::Form::FindByClass("Gallery"), form);
        EXPECT_TRUE(form->IsVisible());

        test::ClickControl(*form, "minbtn");
        EXPECT_EQ(minClicks.count, 1);
        // Minimising may take effect only after the event loop runs, so the check spins until it
        // does.
        EXPECT_TRUE(test::SpinUntil([&] { return form->IsMinimized(); }));
        form->Restore();
        EXPECT_FALSE(form->IsMinimized());
        // Each test creates its form with new and deletes it itself.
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
        // Focus is set from code here, so the keys below go to this button without a click first.
        form->Window()->SetFocus(plain);
        test::SendKey(*form, Qt::Key_Return);
        test::SendKey(*form, Qt::Key_Space, " ");
        // Return and Space each press the focused button once, which gives two clicks.
        EXPECT_EQ(clicks.count, 2);
        // Tab moves focus along the tab order: btn_plain, then opt_a, then opt_b.
        test::SendKey(*form, Qt::Key_Tab);
        EXPECT_EQ(form->Window()->GetFocus(), form->FindControl("opt_a"));
        test::SendKey(*form, Qt::Key_Tab);
        EXPECT_EQ(form->Window()->GetFocus(), form->FindControl("opt_b"));
        // Space on a focused option selects it, and the expectation below shows that the other
        // option in the pair is cleared.
        test::SendKey(*form, Qt::Key_Space, " ");
        EXPECT_TRUE(form->Find<kit::Option>("opt_b")->IsSelected());
        EXPECT_FALSE(form->Find<kit::Option>("opt_a")->IsSelected());
        // The form's key handler sees every key first.
        EXPECT_EQ(form->keys,
                  (std::vector<int>{kit::kKeyReturn, kit::kKeySpace, kit::kKeyTab, kit::kKeyTab, kit::kKeySpace}));

        // A button the keyboard focused carries a mark inside its edge; one focused by a click does not.
        kit::Rect r = plain->GetRect();
        // Compares a pixel 2 px inside the button's top-left corner with one 6 px inside. A
        // difference means a mark is drawn near the edge, and equal colours mean the face is plain
        // there.
        auto marked = [&] {
            QImage picture = kit::RenderForm(*form);
            return picture.pixelColor(test::WidgetPoint(*form, r.left + 2, r.top + 2)) !=
                   picture.pixelColor(test::WidgetPoint(*form, r.left + 6, r.top + 6));
        };
        // Focusing btn_hot and then pressing Tab lands on btn_plain, so the focus comes from the
        // keyboard.
        form->Window()->SetFocus(form->FindControl("btn_hot"));
        test::SendKey(*form, Qt::Key_Tab);
        ASSERT_EQ(form->Window()->GetFocus(), plain);
        EXPECT_TRUE(marked());
        test::SavePng(kit::RenderForm(*form), "gallery_focus_mark.png");
        // A click leaves the focus on the same button but must clear the keyboard mark.
        test::ClickControl(*form, "btn_plain");
        EXPECT_EQ(form->Window()->GetFocus(), plain);
        EXPECT_FALSE(marked());
        delete form;
    });
}

TEST(KitViewInput, DraggingTheCaptionMovesTheWindowButNotOverItsButtons) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        // The window is placed before it is shown, so WindowRect starts at left 100.
        form->MoveTo(100, 80);
        form->Show();
        kit::Rect before = form->WindowRect();
        EXPECT_EQ(before.left, 100);
        // Press at panel point (200, 15), on the caption and clear of its buttons.
        test::SendMouse(*form, QEvent::MouseButtonPress, 200, 15);
        QWidget* widget = kit::WidgetOf(*form);
        QPoint start = widget->mapToGlobal(test::WidgetPoint(*form, 200, 15));
        // Built by hand so the local point and the global point both move by (40, 25) from the
        // press, with the left button reported held.
        QMouseEvent move(QEvent::MouseMove, QPointF(test::WidgetPoint(*form, 240, 40)), QPointF(start + QPoint(40, 25)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        test::SendMouse(*form, QEvent::MouseButtonRelease, 240, 40);
        kit::Rect after = form->WindowRect();
        // The window follows the mouse exactly: left 100 becomes 140 and top grows by 25.
        EXPECT_EQ(after.left, before.left + 40);
        EXPECT_EQ(after.top, before.top + 25);

        // A press on a caption button is a click, not a drag.
        kit::Rect min = form->FindControl("btn_close")->GetRect();
        // Press 5 px inside btn_close. The window records the button as pushed instead of starting
        // a caption drag.
        test::SendMouse(*form, QEvent::MouseButtonPress, min.left + 5, min.top + 5);
        EXPECT_EQ(form->Window()->Pushed(), form->FindControl("btn_close"));
        test::SendMouse(*form, QEvent::MouseButtonRelease, min.left + 5, min.top + 5);
        // The press and release on the button leave the window where the drag put it.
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
        // Clicking the field gives it focus, so the typed keys go to it.
        test::ClickControl(*form, "edit");
        EXPECT_EQ(form->Window()->GetFocus(), edit);
        test::SendKey(*form, Qt::Key_1, "1");
        test::SendKey(*form, Qt::Key_A, "a");
        // The field takes only digits: "a" is dropped, and only 1 and 2 raise TextChange, so the
        // count is 2.
        test::SendKey(*form, Qt::Key_2, "2");
        EXPECT_EQ(edit->GetText(), "12");
        EXPECT_EQ(changes.count, 2);
        // Backspace removes the character before the caret, at the end here, so "12" becomes "1".
        test::SendKey(*form, Qt::Key_Backspace);
        EXPECT_EQ(edit->GetText(), "1");
        test::SendKey(*form, Qt::Key_Return);
        EXPECT_EQ(returns.count, 1);
        // Tab moves focus out of the field, which raises KillFocus once.
        test::SendKey(*form, Qt::Key_Tab);
        EXPECT_EQ(kills.count, 1);
        test::SavePng(kit::RenderForm(*form), "gallery_input.png");
        delete form;
    });
}

TEST(KitViewInput, DigitsFieldEditsAtTheCaretWithSelectionDeleteAndPaste) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        auto* edit = form->Find<kit::RichEdit>("edit");
        test::ClickControl(*form, "edit");
        ASSERT_EQ(form->Window()->GetFocus(), edit);
        // The clipboard holds mixed text; Ctrl+V below inserts only its digits, "567".
        QGuiApplication::clipboard()->setText("5a6-7");
        // Each step is a key to send, with its typed text and modifiers, followed by the text,
        // caret and selection expected after it.
        struct Step {
            int key;
            const char* typed;
            Qt::KeyboardModifiers modifiers;
            const char* text;
            std::size_t caret;
            const char* selected;
        };
        // Trace: after "1234" two Lefts move the caret to 2, and 9 is inserted there to give
        // "12934" with the caret at 3. Delete removes the '3' after the caret, and Backspace then
        // removes the '9' before it. Shift+Left selects "2", which 7 replaces. Home and then
        // Shift+End select everything, and the paste replaces that selection.
        const Step steps[] = {
            {Qt::Key_1, "1", Qt::NoModifier, "1", 1, ""},
            {Qt::Key_2, "2", Qt::NoModifier, "12", 2, ""},
            {Qt::Key_3, "3", Qt::NoModifier, "123", 3, ""},
            {Qt::Key_4, "4", Qt::NoModifier, "1234", 4, ""},
            {Qt::Key_Left, "", Qt::NoModifier, "1234", 3, ""},
            {Qt::Key_Left, "", Qt::NoModifier, "1234", 2, ""},
            {Qt::Key_9, "9", Qt::NoModifier, "12934", 3, ""},
            {Qt::Key_X, "x", Qt::NoModifier, "12934", 3, ""},  // no letters in a digits field
            {Qt::Key_Delete, "", Qt::NoModifier, "1294", 3, ""},
            {Qt::Key_Backspace, "", Qt::NoModifier, "124", 2, ""},
            {Qt::Key_Left, "", Qt::ShiftModifier, "124", 1, "2"},
            {Qt::Key_7, "7", Qt::NoModifier, "174", 2, ""},
            {Qt::Key_Home, "", Qt::NoModifier, "174", 0, ""},
            {Qt::Key_End, "", Qt::ShiftModifier, "174", 3, "174"},
            {Qt::Key_V, "", Qt::ControlModifier, "567", 3, ""},  // the pasted digits only
            {Qt::Key_Right, "", Qt::NoModifier, "567", 3, ""},
            {Qt::Key_A, "", Qt::ControlModifier, "567", 3, "567"},
            {Qt::Key_Left, "", Qt::NoModifier, "567", 0, ""},  // collapses the selection to its start
            {Qt::Key_Delete, "", Qt::NoModifier, "67", 0, ""},
        };
        // Each failure message carries the step's key and typed text, which tells the steps apart.
        for (const Step& step : steps) {
            test::SendKey(*form, step.key, step.typed, step.modifiers);
            EXPECT_EQ(edit->GetText(), step.text) << step.key << " " << step.typed;
            EXPECT_EQ(edit->Caret(), step.caret) << step.key << " " << step.typed;
            EXPECT_EQ(edit->SelectedText(), step.selected) << step.key << " " << step.typed;
        }
        // From caret 0 in "67", Right and then Shift+End select "7", so the saved picture shows a
        // selection.
        test::SendKey(*form, Qt::Key_Right, "");
        test::SendKey(*form, Qt::Key_End, "", Qt::ShiftModifier);
        test::SavePng(kit::RenderForm(*form), "gallery_edit_selection.png");

        // A handler that corrects the text from code is not run again by its own correction; the caret goes
        // to the end of the corrected text.
        test::SendKey(*form, Qt::Key_A, "", Qt::ControlModifier);
        // Ctrl+A and then Delete empty the field before the clamping handler is attached.
        test::SendKey(*form, Qt::Key_Delete);
        int calls = 0;
        edit->AttachEvent(kit::EventType::TextChange, [&](const kit::Event&) {
            ++calls;
            // Treats an empty field as 0, since std::stoi throws on an empty string. Any value
            // above 10240 is replaced from code.
            if (std::stoi(edit->GetText().empty() ? "0" : edit->GetText()) > 10240) edit->SetText("10240");
            return true;
        });
        // Trace: 9, 99, 999 and 9999 pass unchanged; 99999 exceeds 10240 and becomes "10240".
        for (int i = 0; i < 5; ++i) test::SendKey(*form, Qt::Key_9, "9");
        // Five keys give five calls, so the handler's own SetText did not raise TextChange again.
        EXPECT_EQ(calls, 5);
        EXPECT_EQ(edit->GetText(), "10240");
        // The caret sits at the end of "10240", which has 5 characters.
        EXPECT_EQ(edit->Caret(), 5u);
        delete form;
    });
}

TEST(KitViewInput, ScrollBarThumbDragsTrackPagesAndAnimatedScrollsEndWithOneEvent) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        auto* list = form->Find<kit::ListBox>("list");
        // Eight items of 40 px give 320 px of content, enough to make the list scroll.
        for (int i = 0; i < 8; ++i) {
            auto item = std::make_unique<kit::ListItem>();
            item->SetFixedHeight(kit::Length::Fixed(40));
            list->Add(std::move(item));
        }
        // Lays the form out now, so ScrollRange and ThumbRect take the added items into account.
        kit::WidgetOf(*form)->LayoutNow();
        // A range above 100 leaves room for a 30 px thumb drag and a page below it.
        ASSERT_GT(list->ScrollRange(), 100);
        Counter scrolls;
        list->AttachEvent(kit::EventType::ScrollChange, scrolls.Handler());
        auto centreOf = [](const kit::Rect& r) { return kit::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
        auto pixel = [&](kit::Point p) {
            return kit::RenderForm(*form).pixelColor(test::WidgetPoint(*form, p.x, p.y));
        };
        // Loads a skin image from the source tree and returns its centre pixel, so the checks can
        // compare the rendered thumb with the image it is drawn from.
        auto imageCentre = [&](const char* file) {
            QImage image(QString::fromStdString(std::string(LAUNCHER_SOURCE_DIR) +
                                                "/tests/kit_view/gallery/resources/themes/default/gallery/" + file));
            return image.pixelColor(image.width() / 2, image.height() / 2);
        };

        // The thumb in the skin's images: normal, hot while the mouse is over the bar.
        kit::Rect thumb = list->ThumbRect();
        kit::Point grip = centreOf(thumb);
        EXPECT_EQ(pixel(grip), imageCentre("btn_normal.png"));
        // A buttonless move over the bar switches the thumb to its hot image.
        test::SendMouse(*form, QEvent::MouseMove, grip.x, grip.y, Qt::NoButton);
        EXPECT_EQ(pixel(grip), imageCentre("btn_hot.png"));
        test::SavePng(kit::RenderForm(*form), "gallery_scroll_bar.png");

        // Dragged by 30 pixels: the thumb follows the mouse and the list scrolls with it, no item is clicked.
        test::SendMouse(*form, QEvent::MouseButtonPress, grip.x, grip.y);
        // Sending the move with the left button held drags the thumb 30 px down.
        test::SendMouse(*form, QEvent::MouseMove, grip.x, grip.y + 30, Qt::LeftButton);
        test::SendMouse(*form, QEvent::MouseButtonRelease, grip.x, grip.y + 30);
        EXPECT_EQ(list->ThumbRect().top, thumb.top + 30);
        // The scroll position is the one the list maps from the thumb's new top, so thumb and
        // content move together.
        EXPECT_EQ(list->ScrollPos(), list->ScrollPosForThumbAt(thumb.top + 30));
        EXPECT_GT(scrolls.count, 0);
        // No item is selected, so the press on the thumb never reached the list's items.
        EXPECT_EQ(list->CurSel(), -1);

        // A press on the track below the thumb pages down by the visible height.
        int before = list->ScrollPos();
        kit::Rect bar = list->ScrollBarRect();
        // Press 2 px above the bar's bottom, which is on the track below the thumb.
        test::SendMouse(*form, QEvent::MouseButtonPress, grip.x, bar.bottom - 2);
        test::SendMouse(*form, QEvent::MouseButtonRelease, grip.x, bar.bottom - 2);
        // One page is the viewport height, capped at ScrollRange when less than a page is left.
        EXPECT_EQ(list->ScrollPos(), std::min(list->ScrollRange(), before + list->Viewport().Height()));

        // An animated scroll runs on the window's animation and raises one event at its end.
        int eventsBefore = scrolls.count;
        // Animation starts at once and finishes on later turns of the event loop, which is why the
        // check spins.
        list->AnimateScrollTo(0);
        EXPECT_TRUE(list->IsScrollAnimating());
        ASSERT_TRUE(test::SpinUntil([&] { return !list->IsScrollAnimating(); }));
        EXPECT_EQ(list->ScrollPos(), 0);
        // The whole animated scroll raises exactly one ScrollChange, at its end.
        EXPECT_EQ(scrolls.count, eventsBefore + 1);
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
        // A click on item1 makes it the list's current selection and raises Select once.
        test::ClickControl(*form, "item1");
        EXPECT_EQ(list->CurSel(), 1);
        EXPECT_EQ(selects.count, 1);
        kit::Rect item = form->FindControl("item1")->GetRect();
        QImage image = kit::RenderForm(*form);
        // Samples a pixel near the item's top-right edge of the rendered form to check the drawn
        // selection.
        QColor c = image.pixelColor(test::WidgetPoint(*form, item.right - 30, item.top + 3));
        EXPECT_EQ(c, QColor(0xff, 0xb9, 0x00));
        delete form;
    });
}

TEST(KitViewInput, HoverToolTipWheelAndFadesInAndOut) {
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
        // A move with no button rests the mouse on the button. Hover is raised only after a delay,
        // so the check spins.
        test::SendMouse(*form, QEvent::MouseMove, r.left + 5, r.top + 5, Qt::NoButton);
        EXPECT_TRUE(test::SpinUntil([&] { return hovers.count == 1; }));

        // Tool tips: "<n>" is a line break.
        kit::Rect min = form->FindControl("minbtn")->GetRect();
        QPoint at = test::WidgetPoint(*form, min.left + 5, min.top + 5);
        // Sends the tool-tip request straight away instead of waiting for the desktop to make it.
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
        // An angle delta of -120 on y is one wheel notch toward the user, and the list under the
        // mouse scrolls down.
        QWheelEvent wheel(QPointF(inList), QPointF(widget->mapToGlobal(inList)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        EXPECT_GT(list->ScrollPos(), 0);
        // One notch raises one ScrollChange.
        EXPECT_EQ(scrolls.count, 1);

        // Fading in: part-transparent at first, whole after the animation.
        kit::Control* dest = form->FindControl("dest_img");
        dest->SetVisible(false);
        // Hiding first makes the fade start from invisible.
        dest->SetFadeVisible(true);
        QColor first = kit::RenderForm(*form).pixelColor(
            test::WidgetPoint(*form, dest->GetRect().left + 2, dest->GetRect().top + 2));
        // The final colour's red is 0x8e, so a red more than 10 above it shows that the first
        // frame is still mixed with what lies behind.
        EXPECT_GT(first.red(), 0x8e + 10);
        EXPECT_TRUE(test::SpinUntil([&] {
            QColor c = kit::RenderForm(*form).pixelColor(
                test::WidgetPoint(*form, dest->GetRect().left + 2, dest->GetRect().top + 2));
            return c == QColor(0x8e, 0x99, 0xa6);
        }));
        // Fading out: hidden for the model at once, still painted in its place, part-transparent on the way,
        // then its place is given up.
        kit::Rect place = dest->GetRect();
        QPoint inPlace = test::WidgetPoint(*form, place.left + 2, place.top + 2);
        QColor whole = kit::RenderForm(*form).pixelColor(inPlace);
        // Remembers the image's whole colour, to tell the frames of the fade-out apart from it.
        dest->SetFadeVisible(false);
        // The model treats the control as hidden at once, although the fade has only begun.
        EXPECT_FALSE(dest->IsVisible());
        EXPECT_EQ(kit::RenderForm(*form).pixelColor(inPlace), whole) << "not gone at once";
        EXPECT_TRUE(test::SpinUntil([&] {
            QColor c = kit::RenderForm(*form).pixelColor(inPlace);
            // A frame that matches neither the whole colour nor the first fade-in frame is
            // part-transparent on the way out.
            return c != whole && c != first;
        }));
        ASSERT_TRUE(test::SpinUntil([&] { return !dest->IsFadingOut(); }));
        // Once the fade ends, layout runs again so the next control can move up.
        kit::WidgetOf(*form)->LayoutNow();
        // The control after the image moves into the place the image gave up.
        EXPECT_EQ(form->FindControl("faded")->GetRect().left, place.left);
        delete form;
    });
}

// Records each close request and system command it receives. The two flags decide the return
// values, so a test can choose whether the window is kept and whether commands are consumed.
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
        // A system close sent from code takes the same path as the desktop's close.
        form->SendSystemCommand(kit::SystemCommand::Close);
        test::DrainUi();
        // Both closes arrive as SystemCommand::Close, and consuming them means no close request
        // follows.
        EXPECT_EQ(form->commands,
                  (std::vector<kit::SystemCommand>{kit::SystemCommand::Close, kit::SystemCommand::Close}));
        EXPECT_TRUE(form->requests.empty());
        EXPECT_EQ(kit::Form::FindByClass("KeepOpen"), form);

        // The kit's own close fades the window out, then reaches OnCloseMessage once, without a system
        // command; a form that keeps its window shows it whole again.
        form->CloseWithResult(5);
        // The kit's close does not call OnCloseMessage at once: the fade runs first.
        EXPECT_TRUE(form->requests.empty());
        kit::FormWidget* widget = kit::WidgetOf(*form);
        // Partway through, the window's alpha lies strictly between 0 and 255.
        EXPECT_TRUE(test::SpinUntil([&] { return widget->WindowAlpha() > 0 && widget->WindowAlpha() < 255; }));
        EXPECT_TRUE(form->requests.empty()) << "the request follows the fade";
        // The request arrives only after the fade; DrainUi then shows that it comes just once.
        ASSERT_TRUE(test::SpinUntil([&] { return form->requests.size() == 1; }));
        test::DrainUi();
        EXPECT_EQ(form->requests, std::vector<int>{5});
        // The kit's close adds no system command to the two recorded earlier.
        EXPECT_EQ(form->commands.size(), 2u);
        // The form kept its window, so the window is opaque again.
        EXPECT_EQ(widget->WindowAlpha(), 255);

        // Not consumed: the kit closes the window with its own close (result 0).
        form->consumeCommands = false;
        form->keepOpen = false;
        kit::WidgetOf(*form)->close();
        // With nothing consumed and nothing kept, the close ends in destruction. From here the
        // test waits for the destroyed callback and does not delete the form.
        ASSERT_TRUE(test::SpinUntil([&] { return destroyed; }));
        EXPECT_EQ(kit::Form::FindByClass("KeepOpen"), nullptr);
    });
}

// Records the client point of every mouse move the form receives, and the consume flag decides
// whether the move goes on to the controls.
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
        // The reference refers to the button's rectangle; the centre below is computed once from
        // it.
        const kit::Rect& r = button->GetRect();
        kit::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        test::SendMouse(*form, QEvent::MouseMove, centre.x, centre.y, Qt::NoButton);
        ASSERT_EQ(form->moves.size(), 1u);
        // The form receives the move at the same client point the test sent.
        EXPECT_EQ(form->moves[0], centre);
        // A consumed move never reaches the button, so it does not turn hot.
        EXPECT_NE(button->State(), kit::ControlState::Hot);
        form->consume = false;
        test::SendMouse(*form, QEvent::MouseMove, centre.x, centre.y, Qt::NoButton);
        EXPECT_EQ(form->moves.size(), 2u);
        // Once the form lets the move through, the button under the mouse turns hot.
        EXPECT_EQ(button->State(), kit::ControlState::Hot);
        delete form;
    });
}

}  // namespace
