/*
 * Drives the launcher's message box and options box through LauncherData with real key presses,
 * clicks and desktop closes. Each case checks that the box opens owned by the main form with the
 * form disabled, and that it shows the expected texts and buttons. On closing, the box must call
 * its callback exactly once, or not at all where expected, and give the form back its input and
 * focus. End turns an Ending into input, Answers records the callback's results, WaitForBox finds
 * the shown box by class, and ExpectClosedOver checks everything after the box has gone. Long
 * error texts must be shortened to their start and end while the buttons keep their place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"
#include "kit/view/qt_access.h"
#include "kit/view/qt_text_measurer.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixture.h"
#include "ui/msg_box.h"
#include "ui/options_box.h"

namespace {

// How the player ends a box.
enum class Ending {
    Enter,
    Space,
    Escape,
    FrameClose,
    ClickYes,
    ClickNo,
    // The three ClickSecondOption endings first select the second item of an options box, then end
    // the box in the way their names give.
    ClickSecondOptionThenOk,
    ClickSecondOptionThenFrameClose,
    ClickSecondOptionThenEscape,
    ClickOk
};

// An ASSERT failure inside End returns only from End, not from the calling test, so the caller's
// later checks still run.
void End(kit::Form& box, Ending ending) {
    switch (ending) {
        case Ending::Enter: uitest::PressKey(box, Qt::Key_Return); break;
        case Ending::Space: uitest::PressKey(box, Qt::Key_Space); break;
        case Ending::Escape: uitest::PressKey(box, Qt::Key_Escape); break;
        case Ending::FrameClose: uitest::CloseFromDesktop(box); break;
        case Ending::ClickYes: uitest::ClickControl(box, "btn_yes"); break;
        case Ending::ClickNo: uitest::ClickControl(box, "btn_no"); break;
        case Ending::ClickOk: uitest::ClickControl(box, "btn_ok"); break;
        case Ending::ClickSecondOptionThenOk:
        case Ending::ClickSecondOptionThenFrameClose:
        case Ending::ClickSecondOptionThenEscape: {
            // The option endings need a list of exactly two items, as in the options boxes these
            // tests open.
            auto* list = box.Find<kit::Box>("option_vlist");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->Count(), 2u);
            const kit::Rect& r = list->ItemAt(1)->GetRect();
            // The click lands 10 pixels inside the second item's left edge, at its vertical
            // middle, so it hits the item itself.
            uitest::Click(box, {r.left + 10, (r.top + r.bottom) / 2});
            if (ending == Ending::ClickSecondOptionThenOk) uitest::ClickControl(box, "btn_ok");
            else if (ending == Ending::ClickSecondOptionThenFrameClose) uitest::CloseFromDesktop(box);
            else uitest::PressKey(box, Qt::Key_Escape);
            break;
        }
    }
}

// The answers a box gave; after the box has gone and the loop has run on, there must be at most one.
struct Answers {
    // Every callback call is appended in order, so a box that answered twice leaves two entries
    // and fails the single-value comparison.
    std::vector<int> results;
    DialogResultCallback Callback() {
        // The lambda keeps a pointer to this Answers, so each test keeps its Answers alive until
        // ExpectClosedOver has run.
        return [this](int result) { results.push_back(result); };
    }
};

// The box is gone, the answers are in, and the owner takes input again with the focus.
void ExpectClosedOver(MainForm& form, const char* boxClass, const Answers& answers, std::optional<int> expected) {
    // Waits for the box's form to vanish, then drains the UI so a late callback has run before the
    // results are compared.
    EXPECT_TRUE(uitest::SpinUntil([&] { return uitest::FindForm(boxClass) == nullptr; }));
    uitest::DrainUi();
    // An empty expected value means the box must not answer at all, as when Escape closes the
    // options box.
    if (expected) EXPECT_EQ(answers.results, std::vector<int>{*expected});
    else EXPECT_TRUE(answers.results.empty()) << "answered " << answers.results.front();
    EXPECT_TRUE(form.IsWindowEnabled());
    // The owner may regain focus only after a delay, so focus is polled rather than read once.
    EXPECT_TRUE(uitest::SpinUntil([&] { return form.HasKeyboardFocus(); }));
}

// Polls until a form of that class exists and is visible, and gives the last lookup: nullptr when
// no such form appeared.
kit::Form* WaitForBox(const char* boxClass) {
    kit::Form* box = nullptr;
    uitest::SpinUntil([&] { return (box = uitest::FindForm(boxClass)) != nullptr && box->IsVisible(); });
    return box;
}

// noKey and yesKey are the language keys of the no and yes buttons, empty for no button. expected
// is the one result the callback must give, and yesShown and noShown are the buttons' visibility.
struct MsgBoxCase {
    const char* name;
    const char* noKey;
    const char* yesKey;
    Ending ending;
    std::optional<int> expected;
    bool yesShown;
    bool noShown;
};

TEST(MessageBox, EveryButtonSetAndEveryWayOfClosingGivesItsOneResultAndGivesTheOwnerBack) {
    // The result is 1 for yes and 0 for everything else. Escape and a frame close give 0 even with
    // a yes button. Enter and Space press the focused shown button, so with only no shown they
    // give 0. A key missing from the language table hides its button, as the last row shows.
    const MsgBoxCase cases[] = {
        {"yes only, Enter", "", "STRING_CONFIRM", Ending::Enter, 1, true, false},
        {"yes only, Esc", "", "STRING_CONFIRM", Ending::Escape, 0, true, false},
        {"no only, Enter", "STRING_CANCEL", "", Ending::Enter, 0, false, true},
        {"no only, space", "STRING_CANCEL", "", Ending::Space, 0, false, true},
        {"both, Enter", "STRING_CANCEL", "STRING_CONFIRM", Ending::Enter, 1, true, true},
        {"both, space", "STRING_CANCEL", "STRING_CONFIRM", Ending::Space, 1, true, true},
        {"both, Esc", "STRING_CANCEL", "STRING_CONFIRM", Ending::Escape, 0, true, true},
        {"both, frame close", "STRING_CANCEL", "STRING_CONFIRM", Ending::FrameClose, 0, true, true},
        {"both, yes clicked", "STRING_CANCEL", "STRING_CONFIRM", Ending::ClickYes, 1, true, true},
        {"both, no clicked", "STRING_CANCEL", "STRING_CONFIRM", Ending::ClickNo, 0, true, true},
        {"both texts empty, Esc", "", "", Ending::Escape, 0, false, false},
        {"both texts empty, Enter then Esc", "", "", Ending::Enter, 0, false, false},
        {"both texts empty, frame close", "", "", Ending::FrameClose, 0, false, false},
        {"a key without a language text", "STRING_CANCEL", "STRING_NOT_IN_THE_TABLE", Ending::Enter, 0, false, true},
    };
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        for (const MsgBoxCase& c : cases) {
            SCOPED_TRACE(c.name);
            Answers answers;
            // The box is asked for with no window, yet it must still be owned by the main form, as
            // the next checks require.
            LauncherData::Instance().ShowMsgBox(platform::kNoWindow, "STRING_NOTICE",
                                                "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", c.noKey, c.yesKey,
                                                answers.Callback());
            kit::Form* box = WaitForBox("MsgBox");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Owner(), &form);
            EXPECT_FALSE(form.IsWindowEnabled()) << "the owner takes no input while the box is open";
            EXPECT_EQ(box->FindControl("btn_yes")->IsVisible(), c.yesShown);
            EXPECT_EQ(box->FindControl("btn_no")->IsVisible(), c.noShown);
            EXPECT_EQ(box->Find<kit::Label>("title")->GetText(), "Warning");
            End(*box, c.ending);
            // With neither button shown, Enter must leave the box open, so the test then closes it
            // with Escape and still expects 0.
            if (std::string(c.name) == "both texts empty, Enter then Esc") {
                uitest::DrainUi();
                EXPECT_EQ(uitest::FindForm("MsgBox"), box) << "Enter presses no hidden button";
                uitest::PressKey(*box, Qt::Key_Escape);
            }
            ExpectClosedOver(form, "MsgBox", answers, c.expected);
        }
    });
}

TEST(MessageBox, KeysAndTextsAreShownAsTheRequestGivesThem) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        Answers answers;
        // A title key with button texts: the title is looked up, the buttons show their texts unchanged.
        LauncherData::Instance().ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "unused", "",
                                              "Request Failed: 404", "", "", "STRING_CANCEL", "Keep",
                                              answers.Callback());
        kit::Form* box = WaitForBox("MsgBox");
        ASSERT_NE(box, nullptr);
        // Both a title key and a title text are given; the key's text is shown and the text
        // "unused" is not.
        EXPECT_EQ(box->Find<kit::Label>("title")->GetText(), "NOTICE");
        EXPECT_EQ(box->Find<kit::Label>("content")->GetText(), "Request Failed: 404");
        EXPECT_EQ(box->Find<kit::Label>("btn_no")->GetText(), "STRING_CANCEL");
        EXPECT_EQ(box->Find<kit::Label>("btn_yes")->GetText(), "Keep");
        // With both buttons shown the yes button has focus, so Enter answers 1.
        EXPECT_TRUE(box->FindControl("btn_yes")->IsFocused());
        End(*box, Ending::Enter);
        ExpectClosedOver(form, "MsgBox", answers, 1);

        // A no key with a yes text: both take keys, so the yes button has none and is hidden.
        Answers second;
        LauncherData::Instance().ShowMsgBoxEx(platform::kNoWindow, "", "Plain title", "", "", "STRING_CANCEL", "", "",
                                              "Keep", second.Callback());
        box = WaitForBox("MsgBox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Find<kit::Label>("title")->GetText(), "Plain title");
        EXPECT_FALSE(box->FindControl("btn_yes")->IsVisible());
        // Only the no button is shown, so it takes focus and Enter answers 0.
        EXPECT_TRUE(box->FindControl("btn_no")->IsFocused());
        End(*box, Ending::Enter);
        ExpectClosedOver(form, "MsgBox", second, 0);
    });
}

TEST(MessageBox, AnErrorBoxWithoutARetryTextShowsCancelOnly) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        // Removes the STRING_ERROR_RETRY line from the English table and loads the rest. The retry
        // key then maps to an empty text, which must hide the yes button.
        std::string table = test::TempDir::Read(std::string(LAUNCHER_SOURCE_DIR) + "/resources/lang/en.ini");
        std::size_t retry = table.find("STRING_ERROR_RETRY");
        ASSERT_NE(retry, std::string::npos);
        // Erases from the key up to the newline but keeps the newline, so the next entry stays on
        // its own line.
        table.erase(retry, table.find('\n', retry) - retry);
        kit::LanguageTable::Current().Load(table);
        ASSERT_EQ(kit::LanguageTable::Current().GetText("STRING_ERROR_RETRY"), "");
        Answers answers;
        LauncherData::Instance().ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "", "", "Update error.",
                                              "STRING_CANCEL", "STRING_ERROR_RETRY", "", "", answers.Callback());
        kit::Form* box = WaitForBox("MsgBox");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->FindControl("btn_yes")->IsVisible());
        EXPECT_TRUE(box->FindControl("btn_no")->IsVisible());
        EXPECT_TRUE(box->FindControl("btn_no")->IsFocused());
        End(*box, Ending::Enter);
        ExpectClosedOver(form, "MsgBox", answers, 0);
    });
}

// A path as long as the system allows: folders of the longest name, down to the game client.
std::string LongestPath() {
    // Fifteen 256-byte segments fit (3840 bytes) before the loop stops. The last folder takes 4096
    // - 3840 - 10 = 246 bytes. Adding the slash and "/VOSK.exe" (9 bytes) gives exactly 4096, as
    // the test asserts.
    std::string path;
    while (path.size() + 256 + 9 < 4096) path += "/" + std::string(255, 'f');
    path += "/" + std::string(4096 - path.size() - 10, 'g') + "/VOSK.exe";
    return path;
}

struct LongTextCase {
    const char* name;
    std::string content;
    // The text the shortened label must end with, so the end of a long text stays readable.
    std::string shownEnd;  // what the box still shows at the end of its text
};

// An error text of any length: the box shows its start and end, and its buttons keep their place and take
// clicks.
TEST(MessageBox, ALongErrorTextKeepsTheButtonsInTheirPlace) {
    ASSERT_EQ(LongestPath().size(), 4096u);
    std::string names;
    // Four hundred names give a text far longer than the box can hold, ending with level399.bin.
    for (int i = 0; i < 400; ++i) names += " VOSK_Data/level" + std::to_string(i) + ".bin";
    const LongTextCase cases[] = {
        {"short", "Game update failed:Request Failed:404", "404"},
        {"4096-byte path", "Game update failed:Move Failed(" + LongestPath() + ")", "/VOSK.exe)"},
        {"long request URL",
         "Game update failed:Request Failed:Couldn't connect to server(http://127.0.0.1:9/gate/get/urls?key=" +
             std::string(3000, 'k') + "&udid=host%2512345)",
         "&udid=host%2512345)"},
        {"many file names", "Game update failed:Move Failed(" + names + ")", "level399.bin)"},
    };
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        std::optional<kit::Rect> yesAt, noAt;
        for (const LongTextCase& c : cases) {
            SCOPED_TRACE(c.name);
            Answers answers;
            LauncherData::Instance().ShowMsgBoxEx(platform::kNoWindow, "STRING_ERROR_NOTICE", "", "", c.content,
                                                  "STRING_CANCEL", "STRING_ERROR_RETRY", "", "", answers.Callback());
            kit::Form* box = WaitForBox("MsgBox");
            ASSERT_NE(box, nullptr);
            // Forces layout now, so the rects read below come from the laid-out box, not from
            // before the text was set.
            kit::WidgetOf(*box)->LayoutNow();
            uitest::SaveScreenshot(uitest::GrabWithDialogs(form), std::string("msgbox_long_text_") + c.name);
            const kit::Rect yes = box->FindControl("btn_yes")->GetRect();
            const kit::Rect no = box->FindControl("btn_no")->GetRect();
            const kit::Rect content = box->FindControl("content")->GetRect();
            // The box's picture: the panel that holds the button row.
            const kit::Rect panel = box->FindControl("btn_yes")->Parent()->Parent()->GetRect();
            // The first case's short text sets the button positions that every longer text must
            // keep.
            if (!yesAt) {
                yesAt = yes;
                noAt = no;
            }
            EXPECT_EQ(yes, *yesAt) << "Retry keeps its place";
            EXPECT_EQ(no, *noAt) << "Cancel keeps its place";
            EXPECT_TRUE(yes.top >= panel.top && yes.bottom <= panel.bottom && no.bottom <= panel.bottom);
            EXPECT_LE(content.bottom, yes.top) << "the text ends above the buttons";
            const std::string shown = box->Find<kit::Label>("content")->GetText();
            // Utf8Length counts characters, not bytes, so the 140 limit holds for text that is not
            // ASCII as well.
            EXPECT_LE(kit::Utf8Length(shown), 140u) << shown;
            auto* label = box->Find<kit::Label>("content");
            const kit::FontInfo* font = box->Window()->GetSkin().Globals().Font(label->FontId());
            // Measures the shown text wrapped to the label's width in the label's font. A height
            // within the label means none of the shortened text is clipped.
            EXPECT_LE(kit::QtTextMeasurer::Instance().Measure(shown, font, content.Width(), false).height,
                      content.Height())
                << "the whole text shows, not cut at the box's bound";
            EXPECT_EQ(shown.substr(0, 19), "Game update failed:");
            EXPECT_EQ(shown.substr(shown.size() - c.shownEnd.size()), c.shownEnd) << shown;
            // Clicking Retry must still answer 1, so the buttons take clicks whatever the text's
            // length.
            uitest::ClickControl(*box, "btn_yes");
            ExpectClosedOver(form, "MsgBox", answers, 1);
        }
    });
}

// expected is the index of the chosen option, or empty when the box must not answer.
struct OptionsCase {
    const char* name;
    Ending ending;
    std::optional<int> expected;
};

TEST(OptionsBox, TheButtonAndTheSystemCloseGiveTheChoiceAndEscGivesNone) {
    // The answer is the selected option's index, 0 by default. The OK button, Enter and a desktop
    // close give it, while Escape gives no answer even after a choice.
    const OptionsCase cases[] = {
        {"button at once", Ending::ClickOk, 0},
        {"Enter at once", Ending::Enter, 0},
        {"second option, button", Ending::ClickSecondOptionThenOk, 1},
        {"second option, system close", Ending::ClickSecondOptionThenFrameClose, 1},
        {"second option, Esc", Ending::ClickSecondOptionThenEscape, std::nullopt},
        {"Esc at once", Ending::Escape, std::nullopt},
    };
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        for (const OptionsCase& c : cases) {
            SCOPED_TRACE(c.name);
            Answers answers;
            // The option keys are shown as their English texts, and the confirm key labels the OK
            // button.
            LauncherData::Instance().ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                                                    {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                                    "STRING_CONFIRM", answers.Callback());
            kit::Form* box = WaitForBox("OptionsBox");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Owner(), &form);
            EXPECT_FALSE(form.IsWindowEnabled());
            auto* list = box->Find<kit::Box>("option_vlist");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->Count(), 2u);
            auto* first = dynamic_cast<kit::Option*>(list->ItemAt(0));
            auto* second = dynamic_cast<kit::Option*>(list->ItemAt(1));
            ASSERT_TRUE(first && second);
            EXPECT_EQ(first->GetText(), "Minimize to system tray");
            EXPECT_EQ(second->GetText(), "Exit Launcher");
            EXPECT_EQ(first->ClassName(), "btn_radio");
            // The first option is selected when the box opens, so an immediate confirm answers 0.
            EXPECT_TRUE(first->IsSelected());
            EXPECT_FALSE(second->IsSelected());
            EXPECT_TRUE(box->FindControl("btn_ok")->IsFocused());
            End(*box, c.ending);
            if (c.ending == Ending::ClickSecondOptionThenOk || c.ending == Ending::ClickSecondOptionThenFrameClose ||
                c.ending == Ending::ClickSecondOptionThenEscape) {
                EXPECT_FALSE(first->IsSelected()) << "one group: choosing the second unselects the first";
            }
            ExpectClosedOver(form, "OptionsBox", answers, c.expected);
        }
    });
}

}  // namespace
