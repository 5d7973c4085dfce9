// The settings window driven as a player does, over the launcher's own main window: tabs and scrolling,
// the speed fields typed into, Esc and Enter, Confirm and Cancel with what they write and report, the first
// of them winning over input in the window's fade, the legal links, the version page and the buttons'
// enabled states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings_fixture.h"
#include "ui/setting_pages.h"
#include "util/registry.h"

namespace {

using SettingComponents::SettingPageNormal;
using SettingComponents::SettingPageResource;
using SettingComponents::SettingPageVersion;
using settingstest::OpenSettings;
using settingstest::SettingsOpen;

// Tabs and Pages look up the tab strip and the scrolling page list by name; the tests dereference
// both at once, so they need a form that has these controls.
kit::ListBox* Tabs(const SettingForm& form) { return form.Find<kit::ListBox>("setting_btns"); }
kit::ListBox* Pages(const SettingForm& form) { return form.Find<kit::ListBox>("setting_pages"); }
kit::RichEdit* Field(const SettingForm& form, const std::string& name) { return form.Find<kit::RichEdit>(name); }

// The tab drawn highlighted (selected, its text in the disabled colour); -1 when not exactly one is.
int HighlightedTab(const SettingForm& form) {
    // The answer is built in one pass: any tab whose selection and label state disagree, or a
    // second selected tab, ends the search with -1. Example: three tabs, only tab 1 selected with
    // its name label disabled, gives 1.
    int found = -1;
    for (std::size_t i = 0; i < Tabs(form)->Count(); ++i) {
        auto* tab = static_cast<kit::ListItem*>(Tabs(form)->ItemAt(i));
        auto* name = tab->Find<kit::Label>("tab_name");
        // A selected tab must show its name disabled and an unselected one enabled; a tab that
        // breaks this pairing makes the whole answer -1.
        if (tab->IsSelected() == name->IsEnabled()) return -1;
        if (!tab->IsSelected()) continue;
        if (found != -1) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

void Type(const kit::Form& form, const std::string& digits) {
    for (char c : digits) {
        // Maps a digit to its Qt key code, for example '5' to Qt::Key_0 + 5, that is Qt::Key_5,
        // with the same character as text; sendEvent delivers each press at once, so the keys
        // arrive in order before Type returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(kit::WidgetOf(form), &press);
    }
}

void Erase(const kit::Form& form, std::size_t count) {
    // Callers pass the field's current text length, so that many Backspaces leave the focused
    // field empty before new digits go in.
    for (std::size_t i = 0; i < count; ++i) uitest::PressKey(form, Qt::Key_Backspace);
}

// Scrolls the page list so that the control lies inside its viewport (as the player would), then clicks it.
void ClickInPages(const SettingForm& form, const std::string& name) {
    // ASSERT_NE in a void helper returns from the helper only; the calling test goes on after the
    // recorded failure.
    kit::Control* control = form.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    kit::ListBox* pages = Pages(form);
    // A wheel step of -1 moves the list down. Both loops stop after 40 steps, so a control that
    // never fits inside the viewport cannot make the loop run forever.
    for (int i = 0; i < 40 && control->GetRect().bottom > pages->Viewport().bottom; ++i) {
        uitest::WheelControl(form, "setting_pages", -1);
    }
    for (int i = 0; i < 40 && control->GetRect().top < pages->Viewport().top; ++i) {
        uitest::WheelControl(form, "setting_pages", 1);
    }
    uitest::ClickControl(form, name);
}

// Reads the whole live configuration, changes only what the callback touches and writes it all
// back, so the other fields keep their live values.
void SetLiveSettings(const std::function<void(EnvConfig&)>& change) {
    LauncherData& data = LauncherData::Instance();
    EnvConfig settings = data.Snapshot().envConfig;
    change(settings);
    data.SetSettings(settings);
}

EnvConfig LiveSettings() { return LauncherData::Instance().Snapshot().envConfig; }

// The tests take an empty result to mean that the settings file was not written, which is why
// several of them delete it first.
std::string SavedSettings() { return test::TempDir::Read("save/EnvConfig.json"); }

TEST(SettingsWindow, ThreeTabsInFourLanguagesAndATabScrollsToItsPage) {
    for (const char* language : {"en", "th", "ar", "zh_CN"}) {
        uitest::LauncherUi launcher(language);
        launcher.Run([&](MainForm& main) {
            SettingForm* form = OpenSettings(main);
            ASSERT_NE(form, nullptr);
            // While the settings window is open, the main window is disabled; the test checks
            // after closing that it is enabled again.
            EXPECT_FALSE(main.IsWindowEnabled());
            ASSERT_EQ(Tabs(*form)->Count(), 3u);
            ASSERT_EQ(Pages(*form)->Count(), 3u);
            EXPECT_EQ(HighlightedTab(*form), SettingPageNormal) << language;
            EXPECT_EQ(Pages(*form)->ScrollPos(), 0);
            EXPECT_FALSE(Tabs(*form)->Find<kit::Label>("tab_name")->GetText().empty());
            uitest::SaveScreenshot(uitest::GrabWithDialogs(main), std::string("settings_tab0_") + language);

            // Each tab's control is named by its page number, so clicking "1" or "2" picks that
            // page's tab.
            for (int tab : {SettingPageVersion, SettingPageResource}) {
                uitest::ClickControl(*form, std::to_string(tab));
                EXPECT_TRUE(Pages(*form)->IsScrollAnimating());
                // While the list scrolls, only the chosen tab is highlighted.
                std::vector<int> highlighted;
                // Records the highlight at every spin of the scroll animation, so a tab that
                // lights up only briefly on the way still shows up in the list.
                uitest::SpinUntil([&] {
                    highlighted.push_back(HighlightedTab(*form));
                    return !Pages(*form)->IsScrollAnimating();
                });
                for (int seen : highlighted) EXPECT_EQ(seen, tab) << language;
                EXPECT_EQ(HighlightedTab(*form), tab) << language;
                const int begin = Pages(*form)->ItemOffsets()[static_cast<std::size_t>(tab)];
                // A page near the end may not be able to reach the top, so the scroll stops at the
                // list's range. Example: a page at offset 900 in a list whose range is 700 ends at
                // 700.
                EXPECT_EQ(Pages(*form)->ScrollPos(), std::min(begin, Pages(*form)->ScrollRange()));
                uitest::SaveScreenshot(uitest::GrabWithDialogs(main),
                                       "settings_tab" + std::to_string(tab) + "_" + language);
            }
            uitest::ClickControl(*form, "btn_close");
            EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
            EXPECT_TRUE(main.IsWindowEnabled());
        });
    }
}

TEST(SettingsWindow, WheelScrollingHighlightsTheTabOfThePageAtTheTop) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm&) {
        SettingForm* form = OpenSettings();
        ASSERT_NE(form, nullptr);
        kit::ListBox* pages = Pages(*form);
        const int resourceBegin = pages->ItemOffsets()[SettingPageResource];
        std::vector<int> seen;
        // Wheels down one step at a time until the resource page's top reaches the top, with at
        // most 100 steps, and records the highlighted tab after each step.
        for (int i = 0; i < 100 && pages->ScrollPos() < resourceBegin; ++i) {
            uitest::WheelControl(*form, "setting_pages", -1);
            seen.push_back(HighlightedTab(*form));
        }
        ASSERT_GE(pages->ScrollPos(), resourceBegin);
        // Only the step that brings the resource page to the top changes the highlight; every
        // earlier step keeps the first page's tab.
        EXPECT_EQ(seen.back(), SettingPageResource);
        seen.pop_back();
        for (int tab : seen) EXPECT_EQ(tab, SettingPageNormal);
        // One step back up puts the resource page's top below the viewport's top again, so the
        // highlight returns to the first tab.
        uitest::WheelControl(*form, "setting_pages", 1);
        EXPECT_LT(pages->ScrollPos(), resourceBegin);
        EXPECT_EQ(HighlightedTab(*form), SettingPageNormal);
        settingstest::CloseSettings();
    });
}

// committed is both the field's text and the stored speed once the field loses focus. The rows
// show the range 100 to 10240: "10241" is held at 10240 while typing, "99" becomes 100 on commit,
// and "007" shows "7" and commits as 100.
struct SpeedCase {
    const char* name;
    const char* typed;
    const char* shownWhileTyping;  // the field's text after the last key
    const char* committed;
};

TEST(SettingsWindow, SpeedFieldsKeepTheirRangeWhileTypingAndOnCommit) {
    const std::vector<SpeedCase> cases = {
        {"empty", "", "", "100"},
        {"below", "99", "99", "100"},
        {"above", "10241", "10240", "10240"},
        {"top", "10240", "10240", "10240"},
        {"sixth digit", "102409", "10240", "10240"},
        {"four digits", "2000", "2000", "2000"},
        {"fifth digit over", "20000", "10240", "10240"},
        {"leading zeros", "007", "7", "100"},
    };
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& main) {
        // Turns both speed limits on before the window opens, so that the window's copy starts
        // with them on.
        SetLiveSettings([](EnvConfig& c) { c.downloadLimit = c.predlcLimit = true; });
        SettingForm* form = OpenSettings();
        ASSERT_NE(form, nullptr);
        for (const std::string field : {"text_speed", "predlc_text_speed"}) {
            for (const SpeedCase& c : cases) {
                ClickInPages(*form, field);
                ASSERT_EQ(form->Window()->GetFocus(), Field(*form, field)) << c.name;
                // Empties whatever the previous row left in the field before typing this row's
                // digits.
                Erase(*form, Field(*form, field)->FixedText().size());
                Type(*form, c.typed);
                EXPECT_EQ(Field(*form, field)->FixedText(), c.shownWhileTyping) << field << " " << c.name;
                // A click elsewhere takes the focus away, which commits the field.
                ClickInPages(*form, "checkbox_start");
                ClickInPages(*form, "checkbox_start");
                EXPECT_EQ(Field(*form, field)->FixedText(), c.committed) << field << " " << c.name;
                // The speed is read from the window's edited copy, not from the live settings,
                // because nothing has been confirmed yet.
                const int stored = field == "text_speed" ? form->EnvCopy().downloadSpeed : form->EnvCopy().predlcSpeed;
                EXPECT_EQ(std::to_string(stored), c.committed) << field << " " << c.name;
            }
        }
        uitest::SaveScreenshot(uitest::GrabWithDialogs(main), "settings_speed_fields");
        settingstest::CloseSettings();
        // The window is closed without Confirm, so the typed speeds never reach the live settings,
        // and the download speed there is still 4096.
        EXPECT_EQ(LiveSettings().downloadSpeed, 4096);
    });
}

struct KeyCase {
    const char* name;
    const char* field;  // typed into before the keys; empty: nothing focused
    std::vector<int> keys;
    bool openAfter;  // the window after the keys
    int savedSpeed;  // the download or pre-download speed in the saved settings; 0: nothing saved
};

TEST(SettingsWindow, EscAndEnterAroundTheDownloadSpeedField) {
    // In the download speed field the first Enter or Esc only ends the edit and a second one acts
    // on the window; in the pre-download field a single key already confirms or cancels.
    const std::vector<KeyCase> cases = {
        {"enter in the speed field keeps the window", "text_speed", {Qt::Key_Return}, true, 0},
        {"second enter confirms", "text_speed", {Qt::Key_Return, Qt::Key_Return}, false, 500},
        {"esc in the speed field keeps the window", "text_speed", {Qt::Key_Escape}, true, 0},
        {"second esc cancels", "text_speed", {Qt::Key_Escape, Qt::Key_Escape}, false, 0},
        {"enter in the pre-download field confirms", "predlc_text_speed", {Qt::Key_Return}, false, 500},
        {"esc in the pre-download field cancels", "predlc_text_speed", {Qt::Key_Escape}, false, 0},
        {"enter with no focus confirms", "", {Qt::Key_Return}, false, 0},
        {"esc with no focus cancels", "", {Qt::Key_Escape}, false, 0},
    };
    for (const KeyCase& c : cases) {
        uitest::LauncherUi launcher;
        launcher.Run([&](MainForm&) {
            SetLiveSettings([](EnvConfig& s) { s.downloadLimit = s.predlcLimit = true; });
            // Deletes the saved file so that an empty read afterwards proves that this row wrote
            // nothing.
            std::remove("save/EnvConfig.json");
            SettingForm* form = OpenSettings();
            ASSERT_NE(form, nullptr);
            const std::string field = c.field;
            if (!field.empty()) {
                ClickInPages(*form, field);
                Erase(*form, Field(*form, field)->FixedText().size());
                Type(*form, "500");
            }
            for (int key : c.keys) uitest::PressKey(*form, key);
            // A closing window fades out first; one that stays is still there after the fade's time.
            if (c.openAfter) uitest::Spin(600);
            else uitest::SpinUntil([] { return !SettingsOpen(); });
            EXPECT_EQ(SettingsOpen(), c.openAfter) << c.name;
            if (c.openAfter) {
                // When the window stays open, the key has only taken the focus away and committed
                // the field: 500 is in the copy.
                EXPECT_EQ(form->Window()->GetFocus(), nullptr) << c.name;
                EXPECT_EQ(Field(*form, field)->FixedText(), "500") << c.name;
                EXPECT_EQ(form->EnvCopy().downloadSpeed, 500) << c.name;
            }
            const std::string saved = SavedSettings();
            // The JSON key to look for follows the field that was typed into. The rows with no
            // field save nothing, so they never look.
            const std::string key = field == "predlc_text_speed" ? "\"predlcSpeed\" : " : "\"downloadSpeed\" : ";
            if (c.savedSpeed == 0) EXPECT_TRUE(saved.empty()) << c.name << saved;
            else EXPECT_NE(saved.find(key + std::to_string(c.savedSpeed)), std::string::npos) << c.name << saved;
            settingstest::CloseSettings();
        });
    }
}

TEST(SettingsWindow, ConfirmAppliesTheCopyAndCancelDropsIt) {
    uitest::LauncherUi launcher;
    settingstest::TelemetryRecorder telemetry(launcher);
    launcher.Run([&](MainForm& main) {
        std::remove("save/EnvConfig.json");
        // The autostart desktop entry is deleted first, so its presence later can only come from a
        // Confirm with autostart ticked.
        const std::filesystem::path entry = uitest::MachineFolder() / "autostart/VRNLauncher.desktop";
        std::filesystem::remove(entry);

        // Nothing changed: Confirm and Cancel write nothing and report nothing.
        for (const char* button : {"btn_confirm", "btn_cancel"}) {
            SettingForm* form = OpenSettings();
            ASSERT_NE(form, nullptr);
            uitest::ClickControl(*form, button);
            EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); })) << button;
            EXPECT_TRUE(SavedSettings().empty()) << button;
        }

        // Changes dropped by Cancel.
        SettingForm* form = OpenSettings();
        ASSERT_NE(form, nullptr);
        // Two changes, the tray option and autostart, are made only to be thrown away by Cancel;
        // neither the live settings nor the desktop entry may show them.
        ClickInPages(*form, "option_trayicon");
        ClickInPages(*form, "checkbox_start");
        uitest::ClickControl(*form, "btn_cancel");
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_TRUE(SavedSettings().empty());
        EXPECT_FALSE(LiveSettings().closeToHide);
        EXPECT_FALSE(std::filesystem::exists(entry));

        // Autostart ticked and a speed limit changed, then Confirm.
        form = OpenSettings();
        ASSERT_NE(form, nullptr);
        ClickInPages(*form, "checkbox_start");
        // Turns the speed limit on; the saved file is then expected to hold "downloadLimit" as
        // true along with the new speed.
        ClickInPages(*form, "option_limit_speed");
        ClickInPages(*form, "text_speed");
        // Four Backspaces clear the four-digit starting speed before 2048 is typed.
        Erase(*form, 4);
        Type(*form, "2048");
        uitest::SaveScreenshot(uitest::GrabWithDialogs(main), "settings_before_confirm");
        uitest::ClickControl(*form, "btn_confirm");
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        const std::string saved = SavedSettings();
        EXPECT_NE(saved.find("\"automaticStart\" : true"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"downloadLimit\" : true"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"downloadSpeed\" : 2048"), std::string::npos) << saved;
        EXPECT_TRUE(std::filesystem::exists(entry));
        // Reports go out in their order: the one of this Confirm is the first.
        const std::vector<std::string> reports = telemetry.WaitForBodies("qvrolepcstartersetting", 1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports.front().find("\"if_autostart\":\"1\""), std::string::npos) << reports.front();
        EXPECT_NE(reports.front().find("\"install_speed_limit\":\"2048\""), std::string::npos) << reports.front();

        // Unticked again: the desktop entry goes.
        form = OpenSettings();
        ASSERT_NE(form, nullptr);
        // On reopening, the window shows the autostart tick that the last Confirm saved.
        EXPECT_TRUE(form->Find<kit::CheckBox>("checkbox_start")->IsSelected());
        ClickInPages(*form, "checkbox_start");
        uitest::ClickControl(*form, "btn_confirm");
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_FALSE(std::filesystem::exists(entry));
    });
}

// The player's acts on the settings window, one right after the other: the later ones land while the window
// fades out.
struct FirstActCase {
    const char* name;
    // acts runs the whole sequence of player acts straight away, without spinning, so that the
    // later acts land during the fade.
    std::function<void(SettingForm&)> acts;
    bool saves;  // whether the edited copy is applied
};

// A settings report of this test's own, queued after whatever the window queued: reports go out in order, so
// once it has arrived every earlier one has too.
bool SettingsReportsSettled(const settingstest::TelemetryRecorder& telemetry) {
    LauncherData::Instance().ReportSettings("", "9", 0, 0);
    // Spins until a recorded settings body carries the marker close_set "9"; it returns false if
    // none comes in time.
    return uitest::SpinUntil([&] {
        for (const std::string& body : telemetry.Bodies("qvrolepcstartersetting")) {
            if (body.find("\"close_set\":\"9\"") != std::string::npos) return true;
        }
        return false;
    });
}

TEST(SettingsWindow, TheFirstOfConfirmCancelAndAPageActionWinsAndLaterInputInTheFadeDoesNothing) {
    // click and key each return an act for one control or key; then joins two acts that run back
    // to back, so the second one lands in the first one's fade.
    auto click = [](const char* name) { return [name](SettingForm& form) { uitest::ClickControl(form, name); }; };
    auto key = [](int qtKey) { return [qtKey](SettingForm& form) { uitest::PressKey(form, qtKey); }; };
    auto then = [](std::function<void(SettingForm&)> first, std::function<void(SettingForm&)> second) {
        return [first, second](SettingForm& form) {
            first(form);
            second(form);
        };
    };
    // The update button lies down the page list, so it is scrolled into view before the click; a
    // direct ClickControl would miss it.
    auto launcherUpdate = [](SettingForm& form) { ClickInPages(form, "btn_launcher_update"); };
    const std::vector<FirstActCase> cases = {
        {"cancel then enter", then(click("btn_cancel"), key(Qt::Key_Return)), false},
        {"esc then enter", then(key(Qt::Key_Escape), key(Qt::Key_Return)), false},
        {"cancel then confirm", then(click("btn_cancel"), click("btn_confirm")), false},
        {"the close button then enter", then(click("btn_close"), key(Qt::Key_Return)), false},
        {"launcher update then confirm", then(launcherUpdate, click("btn_confirm")), false},
        {"launcher update then enter", then(launcherUpdate, key(Qt::Key_Return)), false},
        {"confirm alone", click("btn_confirm"), true},
        {"confirm then esc", then(click("btn_confirm"), key(Qt::Key_Escape)), true},
    };
    const std::filesystem::path entry = uitest::MachineFolder() / "autostart/VRNLauncher.desktop";
    for (const FirstActCase& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LauncherUi launcher;
        settingstest::TelemetryRecorder telemetry(launcher);
        // Each row starts with autostart off, as an earlier row may have left it on.
        for (const char* key : {platform::kRunKey32, platform::kRunKey64}) {
            DeleteMachineRegistryValue(key, kAutostartValueName);
        }
        launcher.Run([&](MainForm&) {
            SetLiveSettings([](EnvConfig& live) { live.automaticStart = live.closeToHide = false; });
            ASSERT_FALSE(std::filesystem::exists(entry));
            // Publishes an empty run status, under which the page buttons are enabled, so the
            // launcher update act can be clicked.
            settingstest::PublishRunStatus(RunStatus{});
            // The saved text before the window opens; a row without a save must leave it exactly
            // the same.
            const std::string before = SavedSettings();
            SettingForm* form = OpenSettings();
            ASSERT_NE(form, nullptr);
            ClickInPages(*form, "checkbox_start");
            ClickInPages(*form, "option_trayicon");
            c.acts(*form);
            ASSERT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
            ASSERT_TRUE(SettingsReportsSettled(telemetry));
            const std::vector<std::string> reports = telemetry.Bodies("qvrolepcstartersetting");
            // A row that applies the copy gets the window's report followed by this test's own
            // marker; a row that does not gets only the marker.
            EXPECT_EQ(reports.size(), c.saves ? 2u : 1u) << "the window's report and this test's own";
            EXPECT_EQ(LiveSettings().automaticStart, c.saves);
            EXPECT_EQ(LiveSettings().closeToHide, c.saves);
            EXPECT_EQ(std::filesystem::exists(entry), c.saves);
            const std::string saved = SavedSettings();
            if (c.saves) {
                EXPECT_NE(saved.find("\"automaticStart\" : true"), std::string::npos) << saved;
                ASSERT_FALSE(reports.empty());
                EXPECT_NE(reports.front().find("\"if_autostart\":\"1\""), std::string::npos) << reports.front();
            } else {
                EXPECT_EQ(saved, before);
            }
        });
    }
}

TEST(SettingsWindow, HidingTheMainWindowToTheTrayCancelsTheSettings) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& main) {
        std::remove("save/EnvConfig.json");
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        ClickInPages(*form, "option_trayicon");
        // Hiding the main window to the tray acts like Cancel on the open settings: the tray
        // option chosen above must not be saved or applied.
        LauncherData::Instance().SendToMainWindow(MSG_HIDE_TO_TRAY, 0, 0);
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_TRUE(uitest::SpinUntil([&] { return !main.IsVisible() || main.IsMinimized(); }));
        EXPECT_TRUE(SavedSettings().empty());
        EXPECT_FALSE(LiveSettings().closeToHide);
        // Closing through the tray message also enables the main window again, just as closing the
        // settings normally does.
        EXPECT_TRUE(main.IsWindowEnabled());
    });
}

}  // namespace
