// The real launcher under Xvfb with real X input: with a tray host (trayer) the close hides to the tray, a
// double-click on the icon, the tray message and the menu's "Open main window" bring the window back, and
// the tray's Exit ends the launcher mid-download without a question; without a tray host the close
// minimises and a second start brings the window back. Run by tray_under_xvfb.sh with and without trayer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/window_messages.h"
#include "kit/model/box.h"
#include "kit/view/qt_access.h"
#include "platform/window_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"
#include "util/files.h"

namespace {

using namespace std::chrono_literals;
using test::WaitFor;

bool BoxListed() {
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        if ((window.className == "MsgBox" || window.className == "OptionsBox") && window.visible) return true;
    }
    return false;
}

// The main window's X window (its title is the game's name) and whether the desktop shows it.
std::string MainXWindow() {
    std::string ids = uitest::AskX({"xdotool", "search", "--name", "^Varneth$"});
    return ids.substr(0, ids.find('\n'));
}
bool Iconic(const std::string& xwindow) {
    return uitest::AskX({"xprop", "-id", xwindow, "WM_STATE"}).find("Iconic") != std::string::npos;
}
bool Viewable(const std::string& xwindow) {
    return uitest::AskX({"xwininfo", "-id", xwindow}).find("IsViewable") != std::string::npos;
}

// A window's place and size in device pixels.
struct XRect {
    int x = 0, y = 0, width = 0, height = 0;
};
XRect XGeometry(const std::string& xwindow) {
    std::istringstream lines(uitest::AskX({"xwininfo", "-id", xwindow}));
    XRect r;
    std::string line;
    while (std::getline(lines, line)) {
        auto value = [&](const char* key, int& out) {
            auto at = line.find(key);
            if (at != std::string::npos) out = std::atoi(line.c_str() + at + std::string(key).size());
        };
        value("Absolute upper-left X:", r.x);
        value("Absolute upper-left Y:", r.y);
        value("Width:", r.width);
        value("Height:", r.height);
    }
    return r;
}

// The launcher's X windows that the desktop shows (the tray icon's among them, and a menu while it is open).
std::vector<std::string> VisibleXWindowsOf(pid_t pid) {
    std::istringstream lines(uitest::AskX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);) {
        if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

void Screenshot(const std::string& name) {
    std::filesystem::create_directories(uitest::ScreenshotDir() / "closing");
    uitest::AskX({"sh", "-c",
          "xwd -root -silent | /usr/bin/convert xwd:- png:" + (uitest::ScreenshotDir() / "closing" / name).string()});
}

// The launcher against the demo's servers, the game installed, closing set to hide; the update's downloads
// limited so that one is still running when the test needs it.
struct HidingLauncher {
    HidingLauncher() : launcher(Servers()) {
        EXPECT_TRUE(WriteTextFile(
            (launcher.Folder() / "save/EnvConfig.json").string(),
            "{\"closeToHide\" : true, \"downloadLimit\" : true, \"downloadSpeed\" : 512, \"gamePath\" : \"" +
                launcher.GameFolder().string() + "\"}"));
    }
    static uitest::DemoServers& Servers() {
        static uitest::DemoServers* servers = [] {
            auto* made = new uitest::DemoServers();
            made->ServeGame("1_0_1", made->DemoGameRelease());
            made->ServeLauncher("1_0_1", {{"release_notes.txt", "notes\n"}});
            EXPECT_TRUE(made->Start());
            return made;
        }();
        return *servers;
    }
    bool StartShown() {
        launcher.Start();
        return WaitFor([] { return uitest::FindLauncherWindowEntry().visible && !MainXWindow().empty(); });
    }
    uitest::LauncherProcess launcher;
};

// The launcher in this X session with close-to-hide set, its main window shown.
class TrayUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under Xvfb";
        uitest::MachineFolder();
        unsetenv("QT_QPA_PLATFORM");
        setup.emplace();
        ASSERT_TRUE(setup->StartShown());
        window = MainXWindow();
    }
    std::optional<HidingLauncher> setup;
    std::string window;
};

TEST_F(TrayUnderX, WithATrayHostCloseHidesTheIconBringsItBackAndExitEndsADownloadUnasked) {
    ASSERT_TRUE(WaitFor([&] { return Viewable(window); }));
    Screenshot("tray_0_shown.png");

    // Alt+F4 on the focused main window: hidden to the tray, no box.
    uitest::AskX({"xdotool", "windowactivate", "--sync", window, "key", "alt+F4"});
    ASSERT_TRUE(WaitFor([] { return !uitest::FindLauncherWindowEntry().visible; }));
    EXPECT_FALSE(Viewable(window));
    EXPECT_FALSE(BoxListed());
    Screenshot("tray_1_hidden.png");

    // A double-click on the icon (trayer's one icon at the screen's top right corner).
    uitest::AskX({"xdotool", "mousemove", "1588", "12", "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().visible; })) << "the icon's activation";
    Screenshot("tray_2_back.png");

    // The tray message itself: hidden again by the close button's message path, 515 shows it.
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2027"}).code, 0);  // MSG_HIDE_TO_TRAY
    ASSERT_TRUE(WaitFor([] { return !uitest::FindLauncherWindowEntry().visible; }));
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2025", "0", "515"}).code, 0);
    EXPECT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().visible; }));

    // The game's download runs (limited); the tray menu's Exit ends the launcher without asking.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(setup->launcher.Folder() / "release_notes.txt"); }))
        << "the launcher's own update has run";
    const std::filesystem::path downloading = setup->launcher.Folder() / "update/VOSK_Data";
    ASSERT_TRUE(test::RepeatUntil(
        [] {
            test::RunWindowMessage({"Launcher", "2026", "1", "0", "--post"});
        },
        [&] { return std::filesystem::exists(downloading); }));
    EXPECT_FALSE(std::filesystem::exists(setup->launcher.GameFolder() / "version_map.txt")) << "still downloading";
    // The tray message of a right-click opens the menu at the cursor.
    uitest::AskX({"xdotool", "mousemove", "1588", "12"});
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2025", "0", "516"}).code, 0);
    uitest::AskX({"xdotool", "sleep", "0.6", "key", "Up", "key", "Return"});
    Screenshot("tray_3_after_exit.png");
    EXPECT_EQ(setup->launcher.Wait(), 0) << "the tray's Exit ends the launcher";
    EXPECT_FALSE(BoxListed());
}

TEST_F(TrayUnderX, WithATrayHostTheMenusOpenItemShowsTheHiddenWindow) {
    uitest::AskX({"xdotool", "windowactivate", "--sync", window, "key", "alt+F4"});
    ASSERT_TRUE(WaitFor([] { return !uitest::FindLauncherWindowEntry().visible; }));
    ASSERT_TRUE(WaitFor([&] { return !Viewable(window); }));

    // A right-click on the icon opens the menu: one more window of the launcher shows, at the cursor.
    const std::vector<std::string> before = VisibleXWindowsOf(setup->launcher.Pid());
    uitest::AskX({"xdotool", "mousemove", "1588", "12", "sleep", "0.3", "click", "3"});
    std::string menu;
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& id : VisibleXWindowsOf(setup->launcher.Pid())) {
            if (std::find(before.begin(), before.end(), id) == before.end()) menu = id;
        }
        return !menu.empty();
    })) << "the tray menu opens";
    uitest::AskX({"xdotool", "sleep", "0.3"});
    Screenshot("tray_menu_open.png");
    EXPECT_FALSE(uitest::FindLauncherWindowEntry().visible) << "the menu alone shows nothing";

    // Its first item, "Open main window", in the upper half of its two items.
    const XRect at = XGeometry(menu);
    uitest::AskX({"xdotool", "mousemove", std::to_string(at.x + at.width / 2), std::to_string(at.y + at.height / 4), "sleep",
          "0.3", "click", "1"});
    EXPECT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().visible; })) << "the window is shown";
    EXPECT_TRUE(WaitFor([&] { return Viewable(window); }));
    uitest::AskX({"xdotool", "sleep", "0.5"});
    Screenshot("tray_menu_opened_the_window.png");
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);  // MSG_EXIT
    EXPECT_EQ(setup->launcher.Wait(), 0);
}

TEST_F(TrayUnderX, WithoutATrayHostCloseMinimisesAndASecondStartBringsTheWindowBack) {
    uitest::AskX({"xdotool", "windowactivate", "--sync", window, "key", "alt+F4"});
    ASSERT_TRUE(WaitFor([&] { return Iconic(window); })) << "minimised, not lost";
    EXPECT_TRUE(uitest::FindLauncherWindowEntry().listed);
    Screenshot("notray_1_minimised.png");

    // A second start finds the first one, brings its window back and ends.
    test::TempDir out;
    int second = test::RunProgram({setup->launcher.Exe().string()}, (out.Path() / "out.txt").string());
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(WaitFor([&] { return !Iconic(window) && Viewable(window); }));
    Screenshot("notray_2_back.png");
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);  // MSG_EXIT
    EXPECT_EQ(setup->launcher.Wait(), 0);
}

// The hover panel in the launcher's UI in this process at a display scale of 150 %: its right edge and its
// bottom keep 8 device pixels from the main window's right edge and the pre-download area, and the main
// window keeps the focus.
TEST(PopupUnderX, TheHoverPanelKeepsItsScaledMarginAndTheMainWindowKeepsTheFocus) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under Xvfb";
    ASSERT_STREQ(std::getenv("QT_SCALE_FACTOR"), "1.5");
    uitest::MachineFolder();
    unsetenv("QT_QPA_PLATFORM");
    uitest::LauncherUi ui;
    ui.Run([](MainForm& main) {
        main.MoveTo(20, 20);
        std::uint64_t ignored = 0;
        main.HandleWindowMessage({main.Handle(), MSG_PREDLC_PAGE, PreDlcPageDownload, PreDlcPhaseDownloading, 0, false},
                                 ignored);
        // Placed once the window's X window stands where the window itself says it is (its shadow around it).
        std::string mainWindow;
        const kit::Insets around = kit::WidgetOf(main)->ShadowInsets();
        ASSERT_TRUE(uitest::SpinUntil([&] {
            if ((mainWindow = MainXWindow()).empty()) return false;
            const XRect placed = XGeometry(mainWindow);
            const kit::Rect said = main.WindowRect();
            return std::abs(placed.x - (said.left - around.left) * 3 / 2) <= 1 &&
                   std::abs(placed.y - (said.top - around.top) * 3 / 2) <= 1;
        }));
        uitest::AskX({"xdotool", "windowactivate", "--sync", mainWindow});
        ASSERT_TRUE(uitest::SpinUntil([&] { return main.HasKeyboardFocus(); }));
        auto* downloadPage = dynamic_cast<kit::Box*>(main.tabPreDlc->ItemAt(PreDlcPageDownload));
        const kit::Rect hint = downloadPage->FindSubControl("box_hint")->GetRect();
        const kit::Rect at = main.WindowRect();
        const int x = (at.left + (hint.left + hint.right) / 2) * 3 / 2;
        const int y = (at.top + (hint.top + hint.bottom) / 2) * 3 / 2;
        uitest::AskX({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("PreDlcPopupForm") != nullptr; }));
        const auto findPanel = [] {
            std::string ids = uitest::AskX({"xdotool", "search", "--onlyvisible", "--class", "^PreDlcPopupForm$"});
            std::istringstream lines(ids);
            std::string id;
            while (std::getline(lines, id)) {
                if (XGeometry(id).width == 477) return id;
            }
            return std::string();
        };
        std::string panelWindow;
        ASSERT_TRUE(uitest::SpinUntil([&] { return !(panelWindow = findPanel()).empty(); }))
            << "the panel's X window (318 pixels at 150 %)";
        Screenshot("popup_scale150.png");
        // The main window's X window holds its shadow around the visible panel.
        const XRect mainRect = XGeometry(mainWindow);
        const XRect panel = XGeometry(panelWindow);
        const kit::Insets shadow = kit::WidgetOf(main)->ShadowInsets();
        const int mainRight = mainRect.x + mainRect.width - shadow.right * 3 / 2;
        const int tabTop = mainRect.y + (shadow.top + main.tabPreDlc->GetRect().top) * 3 / 2;
        EXPECT_NEAR(mainRight - (panel.x + panel.width), 8, 1) << "right margin";
        EXPECT_NEAR(tabTop - (panel.y + panel.height), 8, 1) << "margin above the pre-download area";
        EXPECT_EQ(uitest::AskX({"xdotool", "getactivewindow"}).substr(0, mainWindow.size()), mainWindow) << "focus stays";
    });
}

}  // namespace
