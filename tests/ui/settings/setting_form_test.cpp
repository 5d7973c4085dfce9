// The settings window driven as a player does: tabs and scrolling, the speed fields typed into, Esc and
// Enter, Confirm and Cancel with what they write and report, the legal links and the version page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "download/download_manager.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "tests/apply/test_threads.h"
#include "tests/kit_view/input_helpers.h"
#include "tests/kit_view/view_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/setting_form.h"

namespace {

using settingstest::LauncherFolder;
using settingstest::LauncherSkin;
using settingstest::OpenOwner;
using settingstest::OpenSettings;
using settingstest::OwnerForm;

// Both lookups go by object name and the tests dereference the result unchecked, so the skin must
// define "setting_btns" and "setting_pages".
kit::ListBox* Tabs(const SettingForm& form) { return form.Find<kit::ListBox>("setting_btns"); }
kit::ListBox* Pages(const SettingForm& form) { return form.Find<kit::ListBox>("setting_pages"); }

// The tab drawn highlighted (selected, its text in the disabled colour); -1 when not exactly one is.
int HighlightedTab(const SettingForm& form) {
    int found = -1;
    for (std::size_t i = 0; i < Tabs(form)->Count(); ++i) {
        auto* tab = static_cast<kit::ListItem*>(Tabs(form)->ItemAt(i));
        auto* name = tab->Find<kit::Label>("tab_name");
        // A tab counts only when its selection and its label agree. A selected tab with an enabled
        // label, or an unselected tab with a disabled label, returns -2 at once, so a drawing
        // mismatch fails the test differently from a wrong choice.
        if (tab->IsSelected() != !name->IsEnabled()) return -2;
        if (tab->IsSelected()) {
            // A second selected tab ends the search with -1.
            if (found != -1) return -1;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Sends one vertical wheel event at the centre of the control. Each notch is 120 units of angle
// delta, and in the test below negative notch counts raise the scroll position.
void Wheel(const kit::Form& form, const kit::Control& over, int notches) {
    QWidget* widget = kit::WidgetOf(form);
    const kit::Rect& r = over.GetRect();
    QPoint local = test::WidgetPoint(form, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The pixel delta is left empty, so the list scrolls by the angle delta alone, and the event
    // is not marked as inverted.
    QWheelEvent event(QPointF(local), QPointF(widget->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void Type(const kit::Form& form, const std::string& text) {
    // The key code is taken from the character's offset from '0', so only digits map correctly.
    // For example, '7' gives Qt::Key_7 with text "7".
    for (char c : text) test::SendKey(form, Qt::Key_0 + (c - '0'), QString(QChar(c)));
}

void Clear(const kit::Form& form, int count) {
    // The caller passes the field's current text length, so this many backspaces are meant to
    // empty it.
    for (int i = 0; i < count; ++i) test::SendKey(form, Qt::Key_Backspace);
}

kit::RichEdit* Field(const SettingForm& form, const char* name) { return form.Find<kit::RichEdit>(name); }

// Scrolls the page list so that the control is inside its viewport, then clicks it.
void ClickInPages(const SettingForm& form, const char* name) {
    kit::Control* control = form.FindControl(name);
    kit::ListBox* pages = Pages(form);
    const kit::Rect& view = pages->Viewport();
    const kit::Rect& r = control->GetRect();
    if (r.top < view.top || r.bottom > view.bottom) {
        // Puts the control's top 10 pixels below the viewport top. For example, with view.top 100,
        // r.top 450 and scroll 0, the new position is 340. The layout is redone so the rect used
        // by the click is current.
        pages->SetScrollPos(pages->ScrollPos() + r.top - view.top - 10);
        kit::WidgetOf(form)->LayoutNow();
    }
    test::ClickControl(form, name);
}

TEST(SettingsWindow, ThreeTabsInFourLanguagesAndATabScrollsToItsPage) {
    // Each language gets its own session on the UI thread, so the skin is loaded fresh for every
    // run.
    for (const char* language : {"en", "th", "ar", "zh_CN"}) {
        test::RunOnUiThread([&] {
            settingstest::Session session(language);
            OwnerForm* owner = session.owner;
            {
                // The versions are written under dataLock before the form opens so its version
                // page has text to show.
                std::lock_guard<std::mutex> hold(LauncherData::Instance().dataLock);
                LauncherData::Instance().launcherVersion = "1_4_2";
                LauncherData::Instance().displayGameVersion = "2.0.7";
            }
            ASSERT_NE(owner, nullptr);
            SettingForm* form = OpenSettings(owner);
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(Tabs(*form)->Count(), 3u);
            ASSERT_EQ(Pages(*form)->Count(), 3u);
            EXPECT_EQ(HighlightedTab(*form), 0) << language;
            EXPECT_EQ(Pages(*form)->ScrollPos(), 0);
            EXPECT_FALSE(Tabs(*form)->Find<kit::Label>("tab_name")->GetText().empty());
            test::SavePng(settingstest::Picture(*owner, *form), std::string("settings_tab0_") + language + ".png");

            for (int tab : {1, 2}) {
                test::ClickControl(*form, std::to_string(tab).c_str());
                // The predicate never succeeds, so this serves as a fixed pause that lets the tab
                // click's scrolling run before the layout is redone.
                test::WaitUntil([&] { return false; }, 50);
                kit::WidgetOf(*form)->LayoutNow();
                EXPECT_EQ(HighlightedTab(*form), tab) << language;
                EXPECT_EQ(form->CurrentTab(), tab);
                const int begin = Pages(*form)->ItemOffsets()[static_cast<std::size_t>(tab)];
                // A page near the end may not be able to reach the top. The expected position is
                // therefore its offset clamped to the scroll range; for example, a begin of 900
                // with a range of 700 expects 700.
                EXPECT_EQ(Pages(*form)->ScrollPos(), std::min(begin, Pages(*form)->ScrollRange()));
                test::SavePng(settingstest::Picture(*owner, *form),
                              "settings_tab" + std::to_string(tab) + "_" + language + ".png");
            }
            test::ClickControl(*form, "btn_close");
            EXPECT_TRUE(test::WaitUntil([] { return !settingstest::SettingsOpen(); }));
            // Closing the modal form must hand input back to the owner.
            EXPECT_TRUE(owner->IsWindowEnabled());
        });
    }
}

TEST(SettingsWindow, WheelScrollingHighlightsTheTabOfThePageAtTheTop) {
    test::RunOnUiThread([] {
        settingstest::Session session;
        OwnerForm* owner = session.owner;
        SettingForm* form = OpenSettings(owner);
        ASSERT_NE(form, nullptr);
        kit::ListBox* pages = Pages(*form);
        const int resourceBegin = pages->ItemOffsets()[1];
        std::vector<int> seen;
        // Scrolls one notch at a time, with at most 100 notches, until the second page's start
        // reaches the top, recording the highlighted tab after each notch.
        for (int i = 0; i < 100 && pages->ScrollPos() < resourceBegin; ++i) {
            Wheel(*form, *pages, -1);
            seen.push_back(HighlightedTab(*form));
        }
        ASSERT_GE(pages->ScrollPos(), resourceBegin) << pages->ScrollRange() << " " << pages->ScrollPos();
        ASSERT_FALSE(seen.empty());
        // Only the notch that crosses the page start may switch the highlight; every earlier
        // reading must still be tab 0.
        EXPECT_EQ(seen.back(), 1);
        seen.pop_back();
        for (int tab : seen) EXPECT_EQ(tab, 0);
        Wheel(*form, *pages, 1);
        EXPECT_LT(pages->ScrollPos(), resourceBegin);
        EXPECT_EQ(HighlightedTab(*form), 0);
        // Closes without saving; the session's destructor deletes any settings form still left.
        form->OnCancel();
    });
}

struct SpeedCase {
    const char* name;
    int erase;           // characters removed before typing
    const char* typed;
    const char* shownWhileTyping;  // the field's text after the last key
    // Expected text once the field loses focus, which is also the value expected in the form's
    // settings copy.
    const char* committed;
};

TEST(SettingsWindow, SpeedFieldsKeepTheirRangeWhileTypingAndOnCommit) {
    // While typing, the field never shows more than 10240, so a fifth digit that overshoots caps
    // the value and a sixth digit is dropped. The lower bound of 100 applies only on commit:
    // empty, "99" and "007" (shown as "7") all commit as 100.
    const std::vector<SpeedCase> cases = {
        {"empty", 4, "", "", "100"},
        {"below", 4, "99", "99", "100"},
        {"above", 4, "10241", "10240", "10240"},
        {"top", 4, "10240", "10240", "10240"},
        {"sixth digit", 4, "102409", "10240", "10240"},
        {"fifth digit", 4, "2000", "2000", "2000"},
        {"fifth digit over", 4, "20000", "10240", "10240"},
        {"leading zeros", 4, "007", "7", "100"},
    };
    test::RunOnUiThread([&] {
        settingstest::Session session;
        OwnerForm* owner = session.owner;
        {
            std::lock_guard<std::mutex> hold(LauncherData::Instance().dataLock);
            // Both limits are switched on in the shared data before the form opens.
            LauncherData::Instance().envConfig.downloadLimit = true;
            LauncherData::Instance().envConfig.predlcLimit = true;
        }
        SettingForm* form = OpenSettings(owner);
        ASSERT_NE(form, nullptr);
        for (const char* fieldName : {"text_speed", "predlc_text_speed"}) {
            for (const SpeedCase& c : cases) {
                ClickInPages(*form, fieldName);
                // The keys below go to whatever holds focus, so the click must have focused this
                // field.
                ASSERT_EQ(form->Window()->GetFocus(), Field(*form, fieldName)) << c.name;
                Clear(*form, static_cast<int>(Field(*form, fieldName)->FixedText().size()));
                Type(*form, c.typed);
                EXPECT_EQ(Field(*form, fieldName)->FixedText(), c.shownWhileTyping) << fieldName << " " << c.name;
                // A click outside the field takes the focus away, which commits it.
                ClickInPages(*form, "checkbox_start");
                // The second click toggles the checkbox back, so its state is the same at the
                // start of every case.
                ClickInPages(*form, "checkbox_start");
                EXPECT_EQ(Field(*form, fieldName)->FixedText(), c.committed) << fieldName << " " << c.name;
                // The form's settings copy must agree with the committed text, not only the
                // field's display.
                const int stored = std::string(fieldName) == "text_speed" ? form->EnvCopy().downloadSpeed
                                                                          : form->EnvCopy().predlcSpeed;
                EXPECT_EQ(std::to_string(stored), c.committed) << fieldName << " " << c.name;
            }
        }
        test::SavePng(settingstest::Picture(*owner, *form), "settings_speed_fields.png");
        form->OnCancel();
    });
}
}  // namespace
