// The close flow of the main window as a player meets it: the close button, the desktop's close and the
// tray's Exit, with the download confirmation and the first run's choice answered by clicks, and the tray's
// "Open main window", in the launcher's UI started in this process (offscreen, so hiding to the tray
// minimises).

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "kit/base/thread_manager.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class Act { CloseButton, DesktopClose, TrayExit, Yes, No, KeepInTray, ExitLauncher, EscapeOptions };
enum class Window { There, Tucked, Gone };  // Tucked: hidden to the tray, or minimised without one

struct CloseCase {
    const char* name;
    bool firstRun;
    bool closeToHide;  // set before the close (on a first run as the settings window would)
    bool busy;         // a download runs
    std::vector<Act> acts;
    bool savedCloseToHide;
    Window window;
};

// The saved close setting in the launcher folder's EnvConfig.json (a file without it has the default, false).
bool SavedCloseToHide(const uitest::LauncherUi& ui) {
    std::string text = test::TempDir::Read(ui.Folder() / "save/EnvConfig.json");
    std::smatch found;
    return std::regex_search(text, found, std::regex("\"closeToHide\"\\s*:\\s*true"));
}

// A run of the game road in progress, as the worker publishes it once its idle state stands.
void PublishBusyRun(bool busy) {
    ASSERT_TRUE(
        uitest::SpinUntil([] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; }));
    if (!busy) return;
    LauncherData& data = LauncherData::Instance();
    RunStatus status = data.GetRunStatus();
    status.stateType = StateTypeDownloadFiles;
    status.stateMode = kModeGame;
    data.SetRunStatus(status);
}

kit::Form* WaitForm(const char* className) {
    uitest::SpinUntil([className] { return uitest::FindForm(className) != nullptr; });
    return uitest::FindForm(className);
}

void WaitGone(const char* className) {
    EXPECT_TRUE(uitest::SpinUntil([className] { return uitest::FindForm(className) == nullptr; })) << className;
}

void AnswerMsgBox(MainForm& main, const char* button, const std::string& shot) {
    kit::Form* box = WaitForm("MsgBox");
    ASSERT_NE(box, nullptr) << "the download confirmation";
    uitest::SaveScreenshot(uitest::GrabWithDialogs(main), shot);
    uitest::ClickControl(*box, button);
    WaitGone("MsgBox");
}

void AnswerOptionsBox(MainForm& main, int option, const std::string& shot) {
    kit::Form* box = WaitForm("OptionsBox");
    ASSERT_NE(box, nullptr) << "the close choice";
    auto* list = box->Find<kit::Box>("option_vlist");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2u);
    if (option >= 0) {
        const kit::Rect& r = list->ItemAt(static_cast<std::size_t>(option))->GetRect();
        uitest::Click(*box, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    uitest::SaveScreenshot(uitest::GrabWithDialogs(main), shot);
    if (option >= 0) uitest::ClickControl(*box, "btn_ok");
    else uitest::PressKey(*box, Qt::Key_Escape);
    WaitGone("OptionsBox");
}

void TriggerTrayExit(MainForm& main) {
    ASSERT_NE(main.trayIcon, nullptr);
    const auto actions = kit::SystemTrayIconOf(*main.trayIcon)->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Open main window");
    EXPECT_EQ(actions[1]->text(), "Exit");
    actions[1]->trigger();
}

// A task posted to the UI thread after what the act posted, a few rounds (tasks post tasks), each run to its
// end; not DrainUi: once the window has gone, the loop takes no more tasks.
void SettleUi() {
    for (int round = 0; round < 5 && uitest::FindMainForm() != nullptr; ++round) {
        auto ran = std::make_shared<bool>(false);
        kit::ThreadManager::PostTask(kit::kThreadUi, [ran] { *ran = true; });
        uitest::SpinUntil([ran] { return *ran || uitest::FindMainForm() == nullptr; });
    }
}

// The UI's tasks, then a task to the worker that posts one back, then the UI's again: a box that the close or
// the worker would still raise is up by then.
void SettleUiAndWorker() {
    uitest::DrainUi();
    auto back = std::make_shared<bool>(false);
    kit::ThreadManager::PostTask(kit::kThreadWorker,
                                 [back] { kit::ThreadManager::PostTask(kit::kThreadUi, [back] { *back = true; }); });
    EXPECT_TRUE(uitest::SpinUntil([back] { return *back; }));
    uitest::DrainUi();
}

void Perform(MainForm& main, Act act, const std::string& shot) {
    switch (act) {
        case Act::CloseButton: uitest::ClickControl(main, "btn_close"); break;
        case Act::DesktopClose: uitest::CloseFromDesktop(main); break;
        case Act::TrayExit: TriggerTrayExit(main); break;
        case Act::Yes: AnswerMsgBox(main, "btn_yes", shot); break;
        case Act::No: AnswerMsgBox(main, "btn_no", shot); break;
        case Act::KeepInTray: AnswerOptionsBox(main, 0, shot); break;
        case Act::ExitLauncher: AnswerOptionsBox(main, 1, shot); break;
        case Act::EscapeOptions: AnswerOptionsBox(main, -1, shot); break;
    }
    SettleUi();
}

Window WindowNow() {
    MainForm* main = uitest::FindMainForm();
    if (main == nullptr) return Window::Gone;
    return main->IsVisible() && !main->IsMinimized() ? Window::There : Window::Tucked;
}

const char* Name(Window w) { return w == Window::There ? "there" : w == Window::Tucked ? "tucked" : "gone"; }

TEST(CloseFlow, EveryWayToCloseAsksWhatItMustAndEndsAsThePlayerChose) {
    using enum Act;
    const CloseCase cases[] = {
        {"first_run_idle_exit", true, false, false, {CloseButton, ExitLauncher}, false, Window::Gone},
        {"first_run_idle_minimize", true, false, false, {CloseButton, KeepInTray}, true, Window::Tucked},
        {"first_run_busy_confirm_exit", true, false, true, {CloseButton, Yes, ExitLauncher}, false, Window::Gone},
        {"first_run_busy_cancel_asks_again",
         true,
         false,
         true,
         {CloseButton, No, CloseButton, No},
         false,
         Window::There},
        // The choice comes first here; leaving mid-download is still confirmed.
        {"first_run_hide_set_busy_exit_confirmed",
         true,
         true,
         true,
         {CloseButton, ExitLauncher, Yes},
         false,
         Window::Gone},
        {"first_run_hide_set_busy_exit_cancelled",
         true,
         true,
         true,
         {CloseButton, ExitLauncher, No},
         false,
         Window::There},
        {"hide_set_busy", false, true, true, {CloseButton}, true, Window::Tucked},
        {"idle_exit", false, false, false, {CloseButton}, false, Window::Gone},
        {"desktop_close_first_run", true, false, false, {DesktopClose, ExitLauncher}, false, Window::Gone},
        {"desktop_close_busy", false, false, true, {DesktopClose, Yes}, false, Window::Gone},
        {"tray_exit_busy", false, false, true, {TrayExit}, false, Window::Gone},
        // Esc leaves the choice unmade; the next close follows the setting.
        {"first_run_escape_then_close",
         true,
         false,
         false,
         {CloseButton, EscapeOptions, CloseButton},
         false,
         Window::Gone},
    };
    fs::create_directories(uitest::ScreenshotDir() / "closing");
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LauncherUi ui;
        // One launcher process per case: the settings start from their defaults, as a new process has them.
        LauncherData::Instance().SetSettings(EnvConfig{});
        if (c.firstRun) fs::remove(ui.Folder() / "save/EnvConfig.json");
        else if (c.closeToHide) {
            ui.Dir().Write("save/EnvConfig.json", "{\"closeToHide\" : true, \"gamePath\" : \"" +
                                                      (ui.Folder() / "Varneth Game").string() + "\"}");
        }
        ui.Run([&](MainForm& main) {
            PublishBusyRun(c.busy);
            if (c.firstRun && c.closeToHide) {
                EnvConfig settings = LauncherData::Instance().Snapshot().envConfig;
                settings.closeToHide = true;
                LauncherData::Instance().SetSettings(settings);
            }
            int step = 0;
            for (Act act : c.acts) {
                if (uitest::FindMainForm() == nullptr) break;
                Perform(main, act, std::string("closing/close_") + c.name + "_" + std::to_string(step++));
            }
            // Closing boxes and windows fade out first; for a window that stays, what is still queued runs first.
            uitest::SpinUntil([&] { return WindowNow() == c.window; });
            if (c.window != Window::Gone) SettleUiAndWorker();
            kit::Form* stray = uitest::FindForm("MsgBox");
            EXPECT_EQ(stray, nullptr) << "a box nobody asked for: "
                                      << (stray ? stray->Find<kit::Label>("content")->GetText() : "");
            EXPECT_EQ(uitest::FindForm("OptionsBox"), nullptr) << "a box nobody asked for";
            EXPECT_STREQ(Name(WindowNow()), Name(c.window));
            if (MainForm* open = uitest::FindMainForm()) {
                uitest::SaveScreenshot(uitest::GrabWithDialogs(*open), std::string("closing/close_") + c.name + "_end");
            }
        });
        EXPECT_EQ(SavedCloseToHide(ui), c.savedCloseToHide);
    }
}

// The tray menu's "Open main window" brings back a window that was hidden or minimised, in the menu's own
// way: as the launcher's choice, not as a message of some other process.
TEST(CloseFlow, TheTrayMenusOpenItemShowsTheTuckedWindow) {
    uitest::LauncherUi ui;
    ui.Run([&](MainForm& main) {
        for (bool hidden : {true, false}) {
            SCOPED_TRACE(hidden ? "hidden" : "minimised");
            if (hidden) main.Hide();
            else main.Minimize();
            ASSERT_TRUE(uitest::SpinUntil([] { return WindowNow() == Window::Tucked; }));
            ASSERT_NE(main.trayIcon, nullptr);
            const auto actions = kit::SystemTrayIconOf(*main.trayIcon)->contextMenu()->actions();
            ASSERT_EQ(actions.size(), 2);
            actions[0]->trigger();
            EXPECT_TRUE(uitest::SpinUntil([] { return WindowNow() == Window::There; }));
        }
    });
}

}  // namespace
