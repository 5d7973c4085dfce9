// The real launcher under Xvfb with openbox, asked for the game as another program asks (the window-message
// command) and clicked by xdotool, judged by the desktop's own state of the main window and by grabs of the root
// window: a start that fails keeps the window with the reason in a box, whenever the game's process ends the
// window comes back, and an error box with a long request URL leaves Retry and Cancel to click.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>

#include <QImage>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using test::WaitFor;
using uitest::AskX;
using uitest::RunX;

// The main window's X window while the desktop shows it (mapped, not minimised); empty otherwise.
std::string ShownMainXWindow() {
    std::string ids = AskX({"xdotool", "search", "--onlyvisible", "--name", "^Varneth$"});
    return ids.substr(0, ids.find('\n'));
}

bool BoxListed() {
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        if (window.className == "MsgBox" && window.visible) return true;
    }
    return false;
}

// The root window as the player sees it, saved with the screenshots: its mean brightness, 0 on the bare black
// screen of a hidden launcher, about 0.1 with its main window.
double GrabRoot(const std::string& name) {
    const fs::path file = uitest::ScreenshotDir() / "xvfb" / (name + ".png");
    fs::create_directories(file.parent_path());
    RunX({"import", "-window", "root", file.string()});
    QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) return 0;
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) sum += qGray(image.pixel(x, y)) / 255.0;
    }
    return sum / ((image.width() / 4) * (image.height() / 4));
}

// A click on the focused box's button row: its middle, or `offset` pixels beside it (Retry at -83, Cancel at 83).
void ClickInTheBox(int offset) {
    std::istringstream lines(AskX({"xdotool", "getactivewindow", "getwindowgeometry", "--shell"}));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(lines, line);) {
        const int value = std::atoi(line.c_str() + line.find('=') + 1);
        if (line.rfind("X=", 0) == 0) x = value;
        else if (line.rfind("Y=", 0) == 0) y = value;
        else if (line.rfind("WIDTH=", 0) == 0) width = value;
        else if (line.rfind("HEIGHT=", 0) == 0) height = value;
    }
    RunX({"xdotool", "mousemove", std::to_string(x + width / 2 + offset), std::to_string(y + height / 2 + 98), "sleep",
          "0.3", "click", "1"});
}

// A tmpfs mounted noexec over a folder for one case: nothing in it can be run.
class NoExecFileSystem {
public:
    explicit NoExecFileSystem(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_);
        if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOEXEC, "size=16m") == 0) mounted_ = true;
        else error_ = std::string("mount of a noexec tmpfs failed: ") + std::strerror(errno);
    }
    ~NoExecFileSystem() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    NoExecFileSystem(const NoExecFileSystem&) = delete;
    NoExecFileSystem& operator=(const NoExecFileSystem&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string error_;
};

// Records every change of the desktop's state of an X window (WM_STATE: Normal, Iconic, gone).
class WindowStateSpy {
public:
    explicit WindowStateSpy(const std::string& window) {
        started_ = process_.Start({"xprop", "-spy", "-id", window, "WM_STATE"}, (dir_.Path() / "spy.txt").string());
    }
    ~WindowStateSpy() { process_.Signal(SIGTERM); }
    bool Started() const { return started_; }
    std::string Text() const { return test::TempDir::Read(dir_.Path() / "spy.txt"); }
    bool WasHidden() const { return Text().find("Iconic") != std::string::npos || Withdrawn(); }
    // Shown again after it had been hidden.
    bool CameBack() const {
        const std::string text = Text();
        std::size_t hidden = text.find("Iconic");
        if (hidden == std::string::npos) hidden = text.find("not found");
        return hidden != std::string::npos && text.find("Normal", hidden) != std::string::npos;
    }

private:
    bool Withdrawn() const { return Text().find("not found") != std::string::npos; }
    test::TempDir dir_;
    test::ChildProcess process_;
    bool started_ = false;
};

// Says it started, as the stand-in does, and ends at once with 1.
const char* const kExitsAtOnce = "#!/bin/sh\necho \"lock acquired\" >> \"$VOSK_STUB_RECORD\"\nexit 1\n";

struct GameStartCase {
    const char* name;
    bool noexecFolder;    // the game folder lies on a noexec mount
    const char* client;   // VOSK.exe's bytes; null: the game's stand-in
    bool killTheStandIn;  // once it runs, the stand-in is killed
};

class FailuresUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under Xvfb";
        uitest::MachineFolder();
        unsetenv("QT_QPA_PLATFORM");
    }
};

// The game installed in the folder as the served release has it, so the road only checks and starts it.
void InstallGame(const fs::path& folder, const uitest::Release& release) {
    for (const auto& [name, bytes] : release) {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::ofstream(folder / "version_map.txt", std::ios::binary) << uitest::VersionMapText("1_0_1", release);
}

TEST_F(FailuresUnderX, AGameThatCannotStartShowsWhyAndTheWindowComesBackWhenTheGameEnds) {
    const GameStartCase cases[] = {
        {"noexec_game_folder", true, nullptr, false},
        {"client_exits_at_once_with_1", false, kExitsAtOnce, false},
        {"stand_in_killed", false, nullptr, true},
    };
    // A row that fails ends there; the next row runs all the same.
    auto play = [](const GameStartCase& c) {
        uitest::DemoServers servers;
        uitest::Release release = {
            {"VOSK.exe", c.client != nullptr ? c.client : test::TempDir::Read(uitest::BuiltGameStub())},
            {"readme.txt", "Varneth\n"}};
        servers.ServeGame("1_0_1", release);
        servers.ServeLauncher("1_0_1", {{"release_notes.txt", "notes\n"}});
        ASSERT_TRUE(servers.Start());
        uitest::LauncherProcess launcher(servers);
        std::optional<NoExecFileSystem> noexec;
        if (c.noexecFolder) {
            noexec.emplace(launcher.GameFolder());
            ASSERT_TRUE(noexec->Mounted()) << noexec->Error();
        }
        InstallGame(launcher.GameFolder(), release);
        launcher.Start();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(launcher.Folder() / "release_notes.txt"); }));
        std::string mainWindow;
        ASSERT_TRUE(WaitFor([&] { return !(mainWindow = ShownMainXWindow()).empty(); }));
        WindowStateSpy spy(mainWindow);
        ASSERT_TRUE(spy.Started());

        const std::string name = std::string("game_start_") + c.name;
        if (c.noexecFolder) {
            ASSERT_TRUE(test::RepeatUntil([] { test::RunWindowMessage({"Launcher", "2026", "1", "1"}); }, BoxListed));
            RunX({"xdotool", "sleep", "1"});
            EXPECT_GT(GrabRoot(name + "_box"), 0.03) << "the window and the box are on the screen";
            EXPECT_FALSE(ShownMainXWindow().empty()) << "the window stays";
            EXPECT_FALSE(spy.WasHidden()) << spy.Text();
            ClickInTheBox(0);  // its one button, in the middle of its row
            EXPECT_TRUE(WaitFor([] { return !BoxListed(); })) << "Confirm closes the box";
            EXPECT_FALSE(ShownMainXWindow().empty());
            EXPECT_GT(GrabRoot(name + "_after_confirm"), 0.03);
        } else {
            // Asked until the game has started (each ask shows the window, so none follows the start).
            ASSERT_TRUE(test::RepeatUntil(
                [] {
                    test::RunWindowMessage({"Launcher", "2026", "1", "1"});
                },
                [&] { return launcher.GameRecord().find("lock acquired") != std::string::npos; }));
            EXPECT_TRUE(WaitFor([&] { return spy.WasHidden(); })) << "the start hides the window";
            if (c.killTheStandIn) {
                for (pid_t pid : test::ProcessesRunning(launcher.GameFolder() / "VOSK.exe")) kill(pid, SIGKILL);
            }
            EXPECT_TRUE(WaitFor([&] { return spy.CameBack(); })) << "the game's end brings it back\n" << spy.Text();
            EXPECT_TRUE(WaitFor([] { return !ShownMainXWindow().empty(); }));
            RunX({"xdotool", "sleep", "1"});
            EXPECT_GT(GrabRoot(name + "_back"), 0.03) << "the window is on the screen";
            EXPECT_FALSE(BoxListed());
        }
        EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
        EXPECT_EQ(launcher.Wait(), 0);
    };
    for (const GameStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        play(c);
    }
}

int ExceptionReports(const uitest::DemoServers& servers) {
    int count = 0;
    for (const std::string& body : servers.TelemetryBodies()) {
        count += body.find("\"action_type\":\"exception\"") != std::string::npos ? 1 : 0;
    }
    return count;
}

// A game file whose name is as long as a request line may be cannot be downloaded (a file stands where its folder
// goes): the failed game road's box names its request, and its Retry and Cancel stay where the player clicks them.
TEST_F(FailuresUnderX, AnErrorBoxWithALongRequestUrlLeavesRetryAndCancelToClick) {
    std::string name = "VOSK_Data";
    for (int folder = 0; folder < 14; ++folder) name += "/" + std::string(200, static_cast<char>('a' + folder));
    name += "/level.bin";
    uitest::DemoServers servers;
    servers.ServeGame("1_0_1", {{name, "level\n"}, {"readme.txt", "Varneth\n"}});
    servers.ServeLauncher("1_0_1", {{"release_notes.txt", "notes\n"}});
    ASSERT_TRUE(servers.Start());
    uitest::LauncherProcess launcher(servers);
    fs::create_directories(launcher.Folder() / "update");
    std::ofstream(launcher.Folder() / "update/VOSK_Data") << "in the way";
    launcher.Start();
    ASSERT_TRUE(test::RepeatUntil([] { test::RunWindowMessage({"Launcher", "2026", "1", "1"}); }, BoxListed));
    ASSERT_TRUE(WaitFor([&] { return ExceptionReports(servers) > 0; })) << "the failed road's report";
    const int failedRoads = ExceptionReports(servers);
    RunX({"xdotool", "sleep", "1"});
    GrabRoot("error_box_long_url");

    ClickInTheBox(-83);
    EXPECT_TRUE(WaitFor([&] { return ExceptionReports(servers) > failedRoads && BoxListed(); }))
        << "Retry runs the road again, which fails and asks again";
    RunX({"xdotool", "sleep", "1"});
    GrabRoot("error_box_long_url_after_retry");
    ClickInTheBox(83);
    EXPECT_TRUE(WaitFor([] { return !BoxListed(); })) << "Cancel closes the box";
    EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
    EXPECT_EQ(launcher.Wait(), 0);
}

}  // namespace
