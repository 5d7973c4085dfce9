#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace std::chrono_literals;
using test::WaitFor;

// An X tool run to its end; its output.
std::string RunX(const std::vector<std::string>& argv) {
    test::TempDir out;
    int code = test::RunProgram(argv, 30s, (out.Path() / "out.txt").string());
    std::string output = test::TempDir::Read(out.Path() / "out.txt");
    EXPECT_EQ(code, 0) << argv.front() << " " << argv.at(1) << ": " << output;
    return output;
}

bool BoxListed() {
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        if (window.className == "MsgBox" && window.visible) return true;
    }
    return false;
}

// Asks the main window for the game until the update's error box shows.
bool AskUntilTheErrorBoxShows() {
    return WaitFor(
        [] {
            test::RunWindowMessage({"Launcher", "2026", "1", "1"});
            return WaitFor(BoxListed, 3s);
        },
        60s);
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

TEST(LauncherUnderX, TheErrorBoxTakesTheKeyboardAndTheMouseAndRetryInstallsTheGame) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under Xvfb";
    uitest::MachineFolder();
    unsetenv("QT_QPA_PLATFORM");
    uitest::DemoServers servers;
    uitest::Release game = servers.DemoGameRelease();
    servers.ServeGame("1_0_1", game);
    servers.ServeLauncher("1_0_1", {{"release_notes.txt", "Demo launcher release notes\n"}});
    ASSERT_TRUE(servers.Start());
    uitest::LauncherProcess launcher(servers);
    launcher.Start();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(launcher.Folder() / "release_notes.txt"); }, 60s));

    // The file server goes away: the game's update fails and the error box asks; Esc cancels it.
    servers.StopFileServer();
    ASSERT_TRUE(AskUntilTheErrorBoxShows());
    ASSERT_TRUE(WaitFor([] { return uitest::FindLauncherWindowEntry().listed; }));
    RunX({"xdotool", "sleep", "0.3", "key", "Escape"});
    EXPECT_TRUE(WaitFor([] { return !BoxListed(); }, 10s)) << "Esc closes the box";
    EXPECT_FALSE(std::filesystem::exists(launcher.GameFolder() / "version_map.txt"));

    // Asked again with the server back: a click on Retry (the panel's left button) installs and starts.
    ASSERT_TRUE(AskUntilTheErrorBoxShows());
    ASSERT_TRUE(servers.RestartFileServer());
    Geometry box = ActiveWindowGeometry();
    ASSERT_GT(box.width, 504);
    int retryX = box.x + box.width / 2 - 83;
    int retryY = box.y + box.height / 2 + 98;
    RunX({"xdotool", "mousemove", std::to_string(retryX), std::to_string(retryY), "sleep", "0.3", "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return launcher.GameRecord().find("arg 1 ") != std::string::npos; }, 120s))
        << launcher.GameRecord();
    EXPECT_FALSE(BoxListed());
    for (const auto& [name, bytes] : game) {
        EXPECT_TRUE(test::TempDir::Read(launcher.GameFolder() / name) == bytes) << name;
    }
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
    EXPECT_EQ(launcher.Wait(60s), 0);
}

}  // namespace
