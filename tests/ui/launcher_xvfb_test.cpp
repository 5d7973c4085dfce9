// The real launcher against the demo's servers under Xvfb with openbox, driven by real X input (xdotool): the
// update's error box takes the keyboard and the mouse and its Retry installs the game; start requests while
// the box asks only raise it; a settings window that was cancelled saves nothing, whatever input follows in
// its fade.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/model/box.h"
#include "kit/view/qt_access.h"
#include "platform/window_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/processes.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"
#include "ui/setting_form.h"

namespace {

using namespace std::chrono_literals;
using test::WaitFor;
using uitest::AskX;
using uitest::RunX;

bool BoxListed() {
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        if (window.className == "MsgBox" && window.visible) return true;
    }
    return false;
}

// Asks the main window for the game until the update's error box shows.
bool AskUntilTheErrorBoxShows() {
    return test::RepeatUntil([] { test::RunWindowMessage({"Launcher", "2026", "1", "1"}); }, BoxListed);
}

// The focused window's place on the screen, from xdotool's shell form.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry ActiveWindowGeometry() {
    std::istringstream lines(RunX({"xdotool", "getactivewindow", "getwindowgeometry", "--shell"}));
    Geometry g;
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        int value = std::atoi(line.c_str() + eq + 1);
        std::string key = line.substr(0, eq);
        if (key == "X") g.x = value;
        else if (key == "Y") g.y = value;
        else if (key == "WIDTH") g.width = value;
        else if (key == "HEIGHT") g.height = value;
    }
    return g;
}

// The front-most X window.
std::string ActiveXWindow() {
    std::string id = RunX({"xdotool", "getactivewindow"});
    return id.substr(0, id.find('\n'));
}

// An X tool's output, for a question whose window may have gone meanwhile (no check of its exit code).
// The first shown X window whose title matches, or empty.
std::string XWindowNamed(const std::string& pattern) {
    std::string ids = AskX({"xdotool", "search", "--onlyvisible", "--name", pattern});
    return ids.substr(0, ids.find('\n'));
}

// The main window's X window: its title is the game's name.
std::string MainXWindow() { return XWindowNamed("^Varneth$"); }

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// The shown X windows of the launcher that the desktop keeps above its main window (its dialogs).
std::vector<std::string> DialogXWindows(pid_t launcher, const std::string& mainWindow) {
    std::vector<std::string> dialogs;
    const unsigned long main = std::stoul(mainWindow);
    const std::string shown = AskX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(launcher)});
    for (const std::string& id : Lines(shown)) {
        const std::string transient = AskX({"xprop", "-id", id, "WM_TRANSIENT_FOR"});
        const std::size_t at = transient.find("window id # ");
        if (at == std::string::npos) continue;
        if (std::stoul(transient.substr(at + 12), nullptr, 16) == main) dialogs.push_back(id);
    }
    return dialogs;
}

// The desktop's stacking of its managed windows, the top-most last (decimal ids).
std::vector<std::string> Stacking() {
    std::string list = RunX({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<std::string> ids;
    for (std::size_t at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2)) {
        ids.push_back(std::to_string(std::stoul(list.substr(at), nullptr, 16)));
    }
    return ids;
}

int VisibleListed(const std::string& className) {
    int count = 0;
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        count += window.className == className && window.visible ? 1 : 0;
    }
    return count;
}

int TelemetryCount(const uitest::DemoServers& servers, const std::string& part) {
    int count = 0;
    for (const std::string& body : servers.TelemetryBodies()) count += body.find(part) != std::string::npos ? 1 : 0;
    return count;
}

void Grab(const std::string& name) {
    std::filesystem::create_directories(uitest::ScreenshotDir() / "xvfb");
    RunX({"import", "-window", "root", (uitest::ScreenshotDir() / "xvfb" / (name + ".png")).string()});
}

// The demo's servers and the real launcher on this X display.
class LauncherUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under Xvfb";
        uitest::MachineFolder();
    }
    // Starts the launcher on the X display; returns once its own update has run.
    void StartLauncher() {
        unsetenv("QT_QPA_PLATFORM");
        servers.ServeGame("1_0_1", game);
        servers.ServeLauncher("1_0_1", {{"release_notes.txt", "Demo launcher release notes\n"}});
        ASSERT_TRUE(servers.Start());
        launcher.emplace(servers);
        launcher->Start();
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(launcher->Folder() / "release_notes.txt"); }));
    }

    uitest::DemoServers servers;
    uitest::Release game = servers.DemoGameRelease();
    std::optional<uitest::LauncherProcess> launcher;
};

TEST_F(LauncherUnderX, TheErrorBoxTakesTheKeyboardAndTheMouseAndRetryInstallsTheGame) {
    ASSERT_NO_FATAL_FAILURE(StartLauncher());

    // The file server goes away: the game's update fails and the error box asks; Esc cancels it.
    servers.StopFileServer();
    ASSERT_TRUE(AskUntilTheErrorBoxShows());
    ASSERT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().listed; }));
    RunX({"xdotool", "sleep", "0.3", "key", "Escape"});
    EXPECT_TRUE(WaitFor([] { return !BoxListed(); })) << "Esc closes the box";
    EXPECT_FALSE(std::filesystem::exists(launcher->GameFolder() / "version_map.txt"));

    // Asked again with the server back: a click on Retry (the panel's left button) installs and starts.
    ASSERT_TRUE(AskUntilTheErrorBoxShows());
    ASSERT_TRUE(servers.RestartFileServer());
    Geometry box = ActiveWindowGeometry();
    ASSERT_GT(box.width, 504);
    int retryX = box.x + box.width / 2 - 83;
    int retryY = box.y + box.height / 2 + 98;
    RunX({"xdotool", "mousemove", std::to_string(retryX), std::to_string(retryY), "sleep", "0.3", "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return launcher->GameRecord().find("arg 1 ") != std::string::npos; }))
        << launcher->GameRecord();
    EXPECT_FALSE(BoxListed());
    for (const auto& [name, bytes] : game) {
        EXPECT_TRUE(test::TempDir::Read(launcher->GameFolder() / name) == bytes) << name;
    }
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
    EXPECT_EQ(launcher->Wait(), 0);
}

TEST_F(LauncherUnderX, StartRequestsWhileTheErrorBoxAsksRaiseTheBoxAndOpenNoOther) {
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    servers.StopFileServer();
    ASSERT_TRUE(AskUntilTheErrorBoxShows());
    std::string mainWindow;
    ASSERT_TRUE(WaitFor([&] { return !(mainWindow = MainXWindow()).empty(); }));
    std::vector<std::string> boxes;
    ASSERT_TRUE(WaitFor([&] { return (boxes = DialogXWindows(launcher->Pid(), mainWindow)).size() == 1; }));
    const std::string box = boxes.front();
    const std::string failure = "\"action_type\":\"exception\"";
    ASSERT_TRUE(WaitFor([&] { return TelemetryCount(servers, failure) > 0; })) << "the failed road's report";
    const int failedRoads = TelemetryCount(servers, failure);

    // Another program's window covers the launcher, as the game's or a shortcut's would.
    test::ChildProcess cover;
    ASSERT_TRUE(cover.Start({"xlogo", "-geometry", "1600x900+0+0"}));
    std::string coverWindow;
    ASSERT_TRUE(WaitFor([&] {
        coverWindow = XWindowNamed("^xlogo$");
        return !coverWindow.empty();
    }));
    for (int request = 0; request < 4; ++request) {
        SCOPED_TRACE(request);
        RunX({"xdotool", "windowactivate", "--sync", coverWindow});
        ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == coverWindow; }));
        EXPECT_EQ(test::RunWindowMessage({"Launcher", "2026", "1", "1"}).code, 0);
        EXPECT_TRUE(WaitFor([&] { return ActiveXWindow() == box; })) << "the box comes to the front";
        EXPECT_EQ(platform::EnumerateWindows().front().className, "MsgBox");
    }
    const std::vector<std::string> stacking = Stacking();
    ASSERT_GE(stacking.size(), 3u);
    EXPECT_EQ(stacking.back(), box) << "the box is the top-most window";
    EXPECT_EQ(stacking[stacking.size() - 2], mainWindow) << "its window right under it";
    EXPECT_EQ(DialogXWindows(launcher->Pid(), mainWindow).size(), 1u);
    EXPECT_EQ(VisibleListed("MsgBox"), 1);
    Grab("start_requests_under_the_error_box");

    // Retry, clicked on the box, is the one road that runs: it fails again and asks once more, in one box.
    Geometry at = ActiveWindowGeometry();
    RunX({"xdotool", "mousemove", std::to_string(at.x + at.width / 2 - 83), std::to_string(at.y + at.height / 2 + 98),
          "sleep", "0.3", "click", "1"});
    ASSERT_TRUE(
        WaitFor([&] { return TelemetryCount(servers, failure) > failedRoads && VisibleListed("MsgBox") == 1; }));
    EXPECT_EQ(TelemetryCount(servers, failure), failedRoads + 1);
    EXPECT_EQ(VisibleListed("MsgBox"), 1);
    cover.Signal(SIGTERM);
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
    EXPECT_EQ(launcher->Wait(), 0);
}

// Where the settings window's controls lie, laid out in this process offscreen (the same pixels as on X): the
// settings button in the main window's panel, the others in the settings window's panel.
struct SettingsLayout {
    kit::Point settingsButton;
    std::map<std::string, kit::Point> controls;
    kit::Size mainPanel;
    kit::Size settingsPanel;
};

SettingsLayout LayOutTheSettings() {
    SettingsLayout layout;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uitest::LauncherUi ui;
    ui.Run([&](MainForm& main) {
        uitest::Grab(main);
        layout.settingsButton = uitest::CentreOf(main, "btn_settings");
        layout.mainPanel = {main.WindowRect().Width(), main.WindowRect().Height()};
        uitest::ClickControl(main, "btn_settings");
        SettingForm* form = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] {
            form = dynamic_cast<SettingForm*>(uitest::FindForm(SettingForm::kClassName));
            return form != nullptr && form->IsVisible();
        }));
        kit::WidgetOf(*form)->LayoutNow();
        for (const char* name : {"checkbox_start", "option_trayicon", "btn_cancel", "btn_confirm", "2"}) {
            layout.controls[name] = uitest::CentreOf(*form, name);
        }
        // The version page, scrolled to by its tab.
        uitest::ClickControl(*form, "2");
        auto* pages = form->Find<kit::ListBox>("setting_pages");
        ASSERT_TRUE(uitest::SpinUntil([&] { return !pages->IsScrollAnimating(); }));
        layout.controls["btn_launcher_update"] = uitest::CentreOf(*form, "btn_launcher_update");
        layout.settingsPanel = {form->WindowRect().Width(), form->WindowRect().Height()};
        form->OnCancel();
        uitest::SpinUntil([] { return uitest::FindForm(SettingForm::kClassName) == nullptr; });
    });
    unsetenv("QT_QPA_PLATFORM");
    return layout;
}

// A point of a panel of the given size that lies centred in an X window.
std::string ScreenX(const Geometry& window, const kit::Size& panel, kit::Point at) {
    return std::to_string(window.x + (window.width - panel.width) / 2 + at.x);
}
std::string ScreenY(const Geometry& window, const kit::Size& panel, kit::Point at) {
    return std::to_string(window.y + (window.height - panel.height) / 2 + at.y);
}

struct XSettingsCase {
    const char* name;
    std::vector<const char*> ticks;    // controls clicked first
    std::vector<std::string> closing;  // then these xdotool words at once: the act and what follows in the fade
};

TEST_F(LauncherUnderX, ACancelledSettingsWindowSavesNothingWhateverFollowsInItsFade) {
    const SettingsLayout layout = LayOutTheSettings();
    ASSERT_FALSE(layout.controls.empty());
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    std::string mainWindow;
    ASSERT_TRUE(WaitFor([&] { return !(mainWindow = MainXWindow()).empty(); }));
    RunX({"xdotool", "windowactivate", "--sync", mainWindow});
    ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == mainWindow; }));
    const Geometry main = ActiveWindowGeometry();
    const std::filesystem::path saved = launcher->Folder() / "save/EnvConfig.json";
    const std::filesystem::path entry = uitest::MachineFolder() / "autostart/VRNLauncher.desktop";
    const std::string before = test::TempDir::Read(saved);

    auto at = [&](const Geometry& window, const char* name) {
        const kit::Point point = layout.controls.at(name);
        return std::vector<std::string>{"mousemove", ScreenX(window, layout.settingsPanel, point),
                                        ScreenY(window, layout.settingsPanel, point)};
    };
    auto play = [&](const XSettingsCase& c) {
        SCOPED_TRACE(c.name);
        // A click the busy launcher missed is clicked again, as a player would; a later one lands on the main
        // window that the open settings window has disabled.
        ASSERT_TRUE(test::RepeatUntil(
            [&] {
                RunX({"xdotool", "mousemove", ScreenX(main, layout.mainPanel, layout.settingsButton),
                      ScreenY(main, layout.mainPanel, layout.settingsButton), "sleep", "0.3", "click", "1"});
            },
            [] { return VisibleListed(SettingForm::kClassName) == 1; }));
        ASSERT_TRUE(WaitFor([&] { return DialogXWindows(launcher->Pid(), mainWindow).size() == 1; }));
        const std::string settingsWindow = DialogXWindows(launcher->Pid(), mainWindow).front();
        ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == settingsWindow; }));
        const Geometry settings = ActiveWindowGeometry();
        for (const char* tick : c.ticks) {
            std::vector<std::string> words = {"xdotool", "sleep", "0.3"};
            for (std::string& word : at(settings, tick)) words.push_back(word);
            words.insert(words.end(), {"click", "1"});
            RunX(words);
        }
        Grab(std::string("settings_") + c.name);
        std::vector<std::string> words = {"xdotool"};
        for (const std::string& word : c.closing) {
            if (layout.controls.count(word) != 0) {
                for (std::string& move : at(settings, word.c_str())) words.push_back(move);
            } else {
                words.push_back(word);
            }
        }
        RunX(words);
        ASSERT_TRUE(WaitFor([] { return VisibleListed(SettingForm::kClassName) == 0; }));
    };

    // A key after the closing act goes to the main window, which takes the focus back at once; a click on
    // Confirm still lands on the fading settings window.
    const std::vector<XSettingsCase> cancelled = {
        {"cancel_then_confirm",
         {"checkbox_start", "option_trayicon"},
         {"btn_cancel", "click", "1", "btn_confirm", "click", "1"}},
        {"esc_then_confirm", {"checkbox_start", "option_trayicon"}, {"key", "Escape", "btn_confirm", "click", "1"}},
        {"launcher_update_then_confirm",
         {"checkbox_start", "option_trayicon", "2"},
         {"sleep", "1", "btn_launcher_update", "click", "1", "btn_confirm", "click", "1"}},
    };
    for (const XSettingsCase& c : cancelled) {
        play(c);
        EXPECT_EQ(test::TempDir::Read(saved), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(entry)) << c.name;
    }

    // Confirm alone saves, and its report is the only one: reports go out in order, so one of the rows above
    // would have come first.
    play({"confirm", {"option_trayicon"}, {"btn_confirm", "click", "1"}});
    const std::string report = "\"log_type\":\"qvrolepcstartersetting\"";
    ASSERT_TRUE(WaitFor([&] { return TelemetryCount(servers, report) > 0; }));
    EXPECT_EQ(TelemetryCount(servers, report), 1);
    EXPECT_EQ(TelemetryCount(servers, "\"if_autostart\""), 0) << "autostart was never confirmed";
    const std::string confirmed = test::TempDir::Read(saved);
    EXPECT_NE(confirmed.find("\"closeToHide\" : true"), std::string::npos) << confirmed;
    EXPECT_NE(confirmed.find("\"automaticStart\" : false"), std::string::npos) << confirmed;
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
    EXPECT_EQ(launcher->Wait(), 0);
}

// A launcher update brings a new launcher.exe and the box asks for a restart. Enter on its focused button (Confirm;
// the forced box's only button) closes the main window, and within moments the new launcher.exe runs in the old
// one's place. With the launcher folder full no second stage can be copied: the launcher then starts itself again,
// so the player is never left without one.
TEST_F(LauncherUnderX, ConfirmingTheLauncherUpdateRestartsTheLauncher) {
    struct Row {
        const char* name;
        bool forced;
        bool folderFull;
    };
    const Row rows[] = {{"confirm", false, false}, {"forced", true, false}, {"folder full", false, true}};
    unsetenv("QT_QPA_PLATFORM");
    const std::string newLauncher = test::TempDir::Read(uitest::BuiltLauncher()) + "release 1_0_2";
    servers.ServeGame("1_0_1", game);
    servers.ServeLauncher("1_0_2", {{"launcher.exe", newLauncher}, {"release_notes.txt", "notes\n"}});
    ASSERT_TRUE(servers.Start());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        servers.ForceLauncherUpdate(row.forced);
        launcher.emplace(servers);
        // A file system mounted over the folder hides its files: they are put back into it.
        test::TempDir aside;
        std::optional<test::SmallFileSystem> full;
        if (row.folderFull) {
            const auto kib = (2 * std::filesystem::file_size(launcher->Exe()) + (32 << 20)) / 1024;
            std::filesystem::copy(launcher->Folder(), aside.Path(), std::filesystem::copy_options::recursive);
            full.emplace(launcher->Folder(), static_cast<int>(kib));
            ASSERT_TRUE(full->Mounted()) << full->Error();
            std::filesystem::copy(aside.Path(), launcher->Folder(), std::filesystem::copy_options::recursive);
        }
        const pid_t first = launcher->Start();
        ASSERT_TRUE(WaitFor(BoxListed)) << "the restart box";
        ASSERT_TRUE(
            WaitFor([&] { return test::TempDir::Read(launcher->Folder() / "update/launcher.exe") == newLauncher; }));
        if (full) {
            ASSERT_TRUE(full->LeaveFree(0));
        }
        RunX({"xdotool", "sleep", "0.3", "key", "Return"});
        EXPECT_EQ(launcher->Wait(), 0) << "Enter closes the main window";
        EXPECT_TRUE(WaitFor([&] {
            std::vector<pid_t> running = test::ProcessesRunning(launcher->Exe());
            return !running.empty() && running.front() != first;
        })) << "a launcher runs again";
        const bool replaced = test::TempDir::Read(launcher->Exe()) == newLauncher;
        EXPECT_EQ(replaced, !row.folderFull);
        test::EndProcessesRunning(launcher->Exe());
        full.reset();
        launcher.reset();
    }
}

}  // namespace
