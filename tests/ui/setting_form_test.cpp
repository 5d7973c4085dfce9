// The settings window driven as a player does, over the launcher's own main window: tabs and scrolling,
// the speed fields typed into, Esc and Enter, Confirm and Cancel with what they write and report, the
// legal links, the version page and the buttons' enabled states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings_fixture.h"
#include "ui/setting_pages.h"

namespace {

using settingstest::OpenSettings;
using settingstest::SettingsOpen;
using SettingComponents::SettingPageNormal;
using SettingComponents::SettingPageResource;
using SettingComponents::SettingPageVersion;

kit::ListBox* Tabs(const SettingForm& form) { return form.Find<kit::ListBox>("setting_btns"); }
kit::ListBox* Pages(const SettingForm& form) { return form.Find<kit::ListBox>("setting_pages"); }
kit::RichEdit* Field(const SettingForm& form, const std::string& name) { return form.Find<kit::RichEdit>(name); }

// The tab drawn highlighted (selected, its text in the disabled colour); -1 when not exactly one is.
int HighlightedTab(const SettingForm& form) {
    int found = -1;
    for (std::size_t i = 0; i < Tabs(form)->Count(); ++i) {
        auto* tab = static_cast<kit::ListItem*>(Tabs(form)->ItemAt(i));
        auto* name = tab->Find<kit::Label>("tab_name");
        if (tab->IsSelected() == name->IsEnabled()) return -1;
        if (!tab->IsSelected()) continue;
        if (found != -1) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

void Type(const kit::Form& form, const std::string& digits) {
    for (char c : digits) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(kit::WidgetOf(form), &press);
    }
}

void Erase(const kit::Form& form, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) uitest::PressKey(form, Qt::Key_Backspace);
}

// Scrolls the page list so that the control lies inside its viewport (as the player would), then clicks it.
void ClickInPages(const SettingForm& form, const std::string& name) {
    kit::Control* control = form.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    kit::ListBox* pages = Pages(form);
    for (int i = 0; i < 40 && control->GetRect().bottom > pages->Viewport().bottom; ++i) {
        uitest::WheelControl(form, "setting_pages", -1);
    }
    for (int i = 0; i < 40 && control->GetRect().top < pages->Viewport().top; ++i) {
        uitest::WheelControl(form, "setting_pages", 1);
    }
    uitest::ClickControl(form, name);
}

void SetLiveSettings(const std::function<void(EnvConfig&)>& change) {
    LauncherData& data = LauncherData::Instance();
    std::lock_guard<std::mutex> hold(data.dataLock);
    change(data.envConfig);
}

EnvConfig LiveSettings() {
    LauncherData& data = LauncherData::Instance();
    std::lock_guard<std::mutex> hold(data.dataLock);
    return data.envConfig;
}

std::string SavedSettings() { return test::TempDir::Read("save/EnvConfig.json"); }

TEST(SettingsWindow, ThreeTabsInFourLanguagesAndATabScrollsToItsPage) {
    for (const char* language : {"en", "th", "ar", "zh_CN"}) {
        uitest::LauncherUi launcher(language);
        launcher.Run([&](MainForm& main) {
            SettingForm* form = OpenSettings(main);
            ASSERT_NE(form, nullptr);
            EXPECT_FALSE(main.IsWindowEnabled());
            ASSERT_EQ(Tabs(*form)->Count(), 3u);
            ASSERT_EQ(Pages(*form)->Count(), 3u);
            EXPECT_EQ(HighlightedTab(*form), SettingPageNormal) << language;
            EXPECT_EQ(Pages(*form)->ScrollPos(), 0);
            EXPECT_FALSE(Tabs(*form)->Find<kit::Label>("tab_name")->GetText().empty());
            uitest::SaveScreenshot(uitest::GrabWithDialogs(main), std::string("settings_tab0_") + language);

            for (int tab : {SettingPageVersion, SettingPageResource}) {
                uitest::ClickControl(*form, std::to_string(tab));
                EXPECT_TRUE(Pages(*form)->IsScrollAnimating());
                // While the list scrolls, only the chosen tab is highlighted.
                std::vector<int> highlighted;
                uitest::SpinUntil([&] {
                    highlighted.push_back(HighlightedTab(*form));
                    return !Pages(*form)->IsScrollAnimating();
                });
                for (int seen : highlighted) EXPECT_EQ(seen, tab) << language;
                EXPECT_EQ(HighlightedTab(*form), tab) << language;
                const int begin = Pages(*form)->ItemOffsets()[static_cast<std::size_t>(tab)];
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
        for (int i = 0; i < 100 && pages->ScrollPos() < resourceBegin; ++i) {
            uitest::WheelControl(*form, "setting_pages", -1);
            seen.push_back(HighlightedTab(*form));
        }
        ASSERT_GE(pages->ScrollPos(), resourceBegin);
        EXPECT_EQ(seen.back(), SettingPageResource);
        seen.pop_back();
        for (int tab : seen) EXPECT_EQ(tab, SettingPageNormal);
        uitest::WheelControl(*form, "setting_pages", 1);
        EXPECT_LT(pages->ScrollPos(), resourceBegin);
        EXPECT_EQ(HighlightedTab(*form), SettingPageNormal);
        settingstest::CloseSettings();
    });
}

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
        SetLiveSettings([](EnvConfig& c) { c.downloadLimit = c.predlcLimit = true; });
        SettingForm* form = OpenSettings();
        ASSERT_NE(form, nullptr);
        for (const std::string field : {"text_speed", "predlc_text_speed"}) {
            for (const SpeedCase& c : cases) {
                ClickInPages(*form, field);
                ASSERT_EQ(form->Window()->GetFocus(), Field(*form, field)) << c.name;
                Erase(*form, Field(*form, field)->FixedText().size());
                Type(*form, c.typed);
                EXPECT_EQ(Field(*form, field)->FixedText(), c.shownWhileTyping) << field << " " << c.name;
                // A click elsewhere takes the focus away, which commits the field.
                ClickInPages(*form, "checkbox_start");
                ClickInPages(*form, "checkbox_start");
                EXPECT_EQ(Field(*form, field)->FixedText(), c.committed) << field << " " << c.name;
                const int stored = field == "text_speed" ? form->EnvCopy().downloadSpeed : form->EnvCopy().predlcSpeed;
                EXPECT_EQ(std::to_string(stored), c.committed) << field << " " << c.name;
            }
        }
        uitest::SaveScreenshot(uitest::GrabWithDialogs(main), "settings_speed_fields");
        settingstest::CloseSettings();
        EXPECT_EQ(LiveSettings().downloadSpeed, 4096);
    });
}

struct KeyCase {
    const char* name;
    const char* field;      // typed into before the keys; empty: nothing focused
    std::vector<int> keys;
    bool openAfter;         // the window after the keys
    int savedSpeed;         // the download or pre-download speed in the saved settings; 0: nothing saved
};

TEST(SettingsWindow, EscAndEnterAroundTheDownloadSpeedField) {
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
                EXPECT_EQ(form->Window()->GetFocus(), nullptr) << c.name;
                EXPECT_EQ(Field(*form, field)->FixedText(), "500") << c.name;
                EXPECT_EQ(form->EnvCopy().downloadSpeed, 500) << c.name;
            }
            const std::string saved = SavedSettings();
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
        ClickInPages(*form, "option_limit_speed");
        ClickInPages(*form, "text_speed");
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
        EXPECT_TRUE(form->Find<kit::CheckBox>("checkbox_start")->IsSelected());
        ClickInPages(*form, "checkbox_start");
        uitest::ClickControl(*form, "btn_confirm");
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_FALSE(std::filesystem::exists(entry));
    });
}

TEST(SettingsWindow, HidingTheMainWindowToTheTrayCancelsTheSettings) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& main) {
        std::remove("save/EnvConfig.json");
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        ClickInPages(*form, "option_trayicon");
        LauncherData::Instance().SendToMainWindow(MSG_HIDE_TO_TRAY, 0, 0);
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_TRUE(uitest::SpinUntil([&] { return !main.IsVisible() || main.IsMinimized(); }));
        EXPECT_TRUE(SavedSettings().empty());
        EXPECT_FALSE(LiveSettings().closeToHide);
        EXPECT_TRUE(main.IsWindowEnabled());
    });
}

}  // namespace
