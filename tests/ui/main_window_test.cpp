/*
 * Drives the launcher's main window inside this test process. Each test starts the UI with
 * uitest::LauncherUi, acts inside the callback given to Run while the form is live, and some check
 * what tear-down leaves once Run returns. Messages reach the window through Send, which goes
 * through LauncherData and drains the UI queue so the handlers' effects can be checked at once.
 * Cross-process paths are driven by spawned processes: a copy of the built launcher, or a message
 * tool. Several tests point the settings at a local FaultServer or demo servers, then watch the
 * run status, the worker's state and the visible message boxes to tell whether an update road
 * started.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/state.h"
#include "core/window_messages.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"
#include "tests/update/test_threads.h"

namespace {

using namespace std::chrono_literals;

// Reads the LauncherData singleton on each call, so polling predicates always see the current
// status.
RunStatus Status() { return LauncherData::Instance().GetRunStatus(); }

// The launcher's own road at start has ended in the idle state.
bool WaitForIdle() {
    // SpinUntil keeps the UI loop turning while it polls, so the start-up road can finish
    // meanwhile; it returns false when the wait runs out.
    return uitest::SpinUntil([] { return Status().stateType == StateTypeEnterGame; });
}

// A message from this process to the main window, as the worker's messages come.
void Send(uint32_t message, uint64_t wParam, uint64_t lParam) {
    // Goes through the same path the worker uses, so the main window's handler is exercised as in
    // production.
    LauncherData::Instance().SendToMainWindow(message, wParam, lParam);
    // Draining here means the handler, and anything it queued on the UI thread, has run before the
    // caller checks.
    uitest::DrainUi();
}

bool StartGameWhenReady() {
    // Reads the flag that the show-with-start message sets from its lParam; tests use it to tell
    // whether a game start was armed.
    return LauncherData::Instance().Snapshot().startGameWhenReady;
}

// A settings window stand-in over the main window that records the system commands it gets.
class SettingsWindow : public kit::Form {
public:
    // Keeps a reference to the caller's vector, so that vector must outlive the window.
    explicit SettingsWindow(std::vector<kit::SystemCommand>& commands) : commands_(commands) {}
    std::string WindowClassName() const override { return "SettingForm"; }
    std::string SkinFolder() const override { return "setting"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    // Records every system command in order; the hide test expects exactly one Close.
    bool OnSystemCommand(kit::SystemCommand command) override {
        commands_.push_back(command);
        return false;
    }

private:
    std::vector<kit::SystemCommand>& commands_;
};

TEST(MainWindow, StartBuildsCentresAndShowsTheWindowAndPublishesIt) {
    uitest::LauncherUi launcher;
    platform::WindowHandle handle = platform::kNoWindow;
    launcher.Run([&](MainForm& form) {
        // The handle is kept outside the lambda so the checks after Run can confirm the window is
        // gone.
        handle = form.Handle();
        EXPECT_TRUE(form.IsVisible());
        // Keyboard focus arrives asynchronously after the window shows, hence the polling.
        EXPECT_TRUE(uitest::SpinUntil([&] { return form.HasKeyboardFocus(); }));
        EXPECT_EQ(LauncherData::Instance().mainWindow, handle);
        // The window property under kLauncherWindowProperty must hold the window's own handle.
        EXPECT_EQ(platform::GetWindowProperty(handle, kLauncherWindowProperty), handle);
        EXPECT_EQ(platform::GetWindowInfo(handle)->className, "Launcher");
        EXPECT_EQ(kit::WidgetOf(form)->windowTitle().toStdString(), "Varneth");
        EXPECT_FALSE(kit::WidgetOf(form)->windowIcon().isNull());

        kit::Rect window = form.WindowRect();
        EXPECT_EQ(window.Width(), 1340);
        EXPECT_EQ(window.Height(), 750);
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred means the window's midpoint meets the available area's centre, within 1 for
        // integer halving; e.g. a 1920-wide area gives left 290, right 1630, midpoint 960.
        EXPECT_NEAR((window.left + window.right) / 2, screen.center().x(), 1);
        EXPECT_NEAR((window.top + window.bottom) / 2, screen.center().y(), 1);

        EXPECT_NE(form.textVersion, nullptr);
        EXPECT_NE(form.closeButton, nullptr);
        EXPECT_NE(form.titleMain, nullptr);
        EXPECT_NE(form.titleSub, nullptr);
        // The streamed text is printed only when the check fails.
        EXPECT_EQ(form.posterFrame, nullptr) << "the skin has no poster frame";
        // Without the browser runtime the web views are placeholders that keep the layout.
        for (const char* name : {"webview", "webview_debug"}) {
            // Looked up by name and type; ASSERT ends this lambda at once if a placeholder is
            // missing.
            auto* placeholder = form.Find<MainComponents::CefDummyControl>(name);
            ASSERT_NE(placeholder, nullptr) << name;
            EXPECT_EQ(placeholder->GetRect().Width(), 490) << name;
            EXPECT_EQ(placeholder->GetRect().Height(), 305) << name;
        }
        EXPECT_EQ(form.webView, nullptr);
    });
    // Checked after Run returns, so these cover the tear-down.
    EXPECT_EQ(LauncherData::Instance().mainWindow, platform::kNoWindow) << "the tear-down forgets the window";
    EXPECT_FALSE(platform::IsWindowAlive(handle));
    EXPECT_EQ(uitest::FindMainForm(), nullptr);
}

TEST(MainWindow, RefreshTextsShowsTheGameVersion) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        LauncherData& data = LauncherData::Instance();
        ASSERT_NE(form.textVersion, nullptr);
        // The empty version follows a non-empty one, so it proves the label is cleared and not
        // left with the old text.
        for (const char* version : {"1.0.1", ""}) {
            data.SetDisplayGameVersion(version);
            Send(MSG_REFRESH_TEXTS, 0, 0);
            EXPECT_EQ(form.textVersion->GetText(), version);
        }
    });
}

TEST(MainWindow, HideClosesTheSettingsWindowFirstAndShowBringsTheWindowBackWithTheCloseButtonAtRest) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        std::vector<kit::SystemCommand> commands;
        // Opened modally with the main form as its owner.
        auto* settings = new SettingsWindow(commands);
        ASSERT_TRUE(settings->ShowModal(&form, nullptr));
        // Hiding must close the settings window first: exactly one Close command is recorded.
        Send(MSG_HIDE_TO_TRAY, 0, 0);
        EXPECT_EQ(commands, std::vector<kit::SystemCommand>{kit::SystemCommand::Close});
        EXPECT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SettingForm") == nullptr; }));
        // No tray here: hidden to the tray means minimised, so the window is never lost.
        EXPECT_TRUE(uitest::SpinUntil([&] { return form.IsMinimized(); }));

        // Hidden by a click on the close button while it was hot.
        ASSERT_NE(form.closeButton, nullptr);
        // Leaves the close button hot, as after a click on it; showing again must reset it to
        // Normal with zero hot alpha.
        form.closeButton->SetState(kit::ControlState::Hot);
        form.closeButton->SetHotAlpha(255);
        Send(MSG_SHOW_WINDOW, 0, 0);
        EXPECT_TRUE(form.IsVisible());
        EXPECT_FALSE(form.IsMinimized());
        EXPECT_TRUE(uitest::SpinUntil([&] { return form.HasKeyboardFocus(); }));
        EXPECT_EQ(form.closeButton->State(), kit::ControlState::Normal);
        EXPECT_EQ(form.closeButton->HotAlpha(), 0);

        // Second pass, with a plain hide instead of minimising; platform-level visibility is
        // checked as well.
        form.Hide();
        EXPECT_FALSE(platform::IsWindowVisible(form.Handle()));
        Send(MSG_SHOW_WINDOW, 0, 0);
        EXPECT_TRUE(form.IsVisible());
        EXPECT_TRUE(platform::IsWindowVisible(form.Handle()));
    });
}

TEST(MainWindow, ASecondLauncherShowsAndRaisesTheHiddenWindowAndExits) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        platform::NamedLock instance;
        // The test takes the launcher's instance lock itself, so the spawned copy finds it taken.
        ASSERT_EQ(instance.Acquire(platform::kLauncherInstanceName), platform::NamedLock::Result::Acquired);
        test::TempDir second;
        // The copy runs from its own temporary folder, apart from the built one.
        std::filesystem::copy_file(uitest::BuiltLauncher(), second.Path() / "launcher.exe");
        // Hidden to a tray, then minimised where there is none.
        for (bool toTray : {true, false}) {
            SCOPED_TRACE(toTray ? "hidden" : "minimised");
            if (toTray) form.Hide();
            else form.Minimize();
            // The result is ignored; this only lets the hide or minimise take effect before the
            // copy starts.
            uitest::SpinUntil([&] { return !form.IsVisible() || form.IsMinimized(); });
            std::optional<pid_t> pid = platform::SpawnProcess((second.Path() / "launcher.exe").string(), {});
            ASSERT_TRUE(pid.has_value());
            // Polling keeps the UI loop running, so whatever the copy sends is handled before it
            // can exit; it must then exit with 0.
            EXPECT_TRUE(uitest::SpinUntil([&] { return !platform::ProcessAlive(*pid); }));
            EXPECT_EQ(platform::WaitProcess(*pid, test::WaitLimit()), 0);
            EXPECT_TRUE(uitest::SpinUntil([&] { return form.IsVisible() && !form.IsMinimized(); }));
            EXPECT_TRUE(uitest::SpinUntil([&] { return form.HasKeyboardFocus(); }));
            // The first entry of the enumeration is taken as the topmost window.
            EXPECT_EQ(platform::EnumerateWindows().front().handle, form.Handle()) << "raised to the front";
        }
    });
}

TEST(MainWindow, ShowWithStartTakesEffectOnlyWhenTheUpdateIsIdle) {
    // The launcher's own road holds at the gate for a while; every reply there is no gate reply.
    test::FaultServer gate;
    // The gate answers with something that is not a gate reply, and the stall rule holds it,
    // keeping the launcher's own road busy.
    gate.AddFile("get/urls", "not a reply");
    gate.Script("get/urls", {test::FaultRule::StallAfter(0, 3000)});
    uitest::LauncherUi launcher;
    launcher.UseSettings("{\"GateURLs\" : [\"" + gate.BaseUrl() + "\"], \"TrackURL\" : \"http://127.0.0.1:9/t\"}");
    launcher.Run([&](MainForm& form) {
        // Waits until the first gate request is in flight, so the next message arrives while that
        // road is running.
        ASSERT_TRUE(uitest::SpinUntil([&] { return gate.RequestCount("get/urls") == 1; }));
        EXPECT_EQ(Status().stateMode, 0) << "the launcher's own road";
        // Show with start (wParam 1) and start-the-game (lParam 1) while busy; it must have no
        // effect once the road reaches idle.
        Send(MSG_SHOW_WINDOW, 1, 1);
        ASSERT_TRUE(WaitForIdle());
        // The request count is taken at idle; after draining it must not grow.
        int asked = gate.RequestCount("get/urls");
        uitest::DrainUi();
        EXPECT_EQ(gate.RequestCount("get/urls"), asked) << "no game road was started";
        EXPECT_FALSE(StartGameWhenReady());
        EXPECT_EQ(uitest::FindForm("MsgBox"), nullptr);

        // Idle now: the game road starts, here without starting the game; the gate's reply fails it and
        // the error box asks.
        Send(MSG_SHOW_WINDOW, 1, 0);
        EXPECT_TRUE(uitest::SpinUntil([&] { return gate.RequestCount("get/urls") > asked; }));
        EXPECT_FALSE(StartGameWhenReady());
        kit::Form* box = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm("MsgBox")) != nullptr; }));
        // The error box must be owned by the main form.
        EXPECT_EQ(box->Owner(), &form);
        EXPECT_EQ(box->Find<kit::Label>("title")->GetText(), "NOTICE");
        uitest::PressKey(*box, Qt::Key_Escape);
        EXPECT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
    });
}

// Counts visible top-level windows of class MsgBox across the whole window list, so a second box
// would show as 2.
int VisibleBoxes() {
    int count = 0;
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        count += window.className == "MsgBox" && window.visible ? 1 : 0;
    }
    return count;
}

// A shortcut's or the game client's start request, sent from another process; true when it was answered.
bool StartRequestFromOutside() {
    // LAUNCHER_BINARY_DIR is fixed at build time; the tool sits under it.
    const std::string tool = std::string(LAUNCHER_BINARY_DIR) + "/tools/window_message/window_message";
    // Arguments: target window class, message number, then wParam 1 and lParam 1, the same
    // show-with-start-and-game request as Send(MSG_SHOW_WINDOW, 1, 1).
    std::optional<pid_t> pid = platform::SpawnProcess(tool, {"Launcher", std::to_string(MSG_SHOW_WINDOW), "1", "1"});
    if (!pid) return false;
    // The UI loop runs meanwhile, so the message is handled while the sender waits for its answer.
    uitest::SpinUntil([&] { return !platform::ProcessAlive(*pid); });
    // True only when the tool was spawned and exited with 0.
    return platform::WaitProcess(*pid, test::WaitLimit()) == 0;
}

TEST(MainWindow, AStartRequestWhileTheErrorBoxAsksRaisesTheBoxAndStartsNothing) {
    test::FaultServer gate;
    gate.AddFile("get/urls", "not a reply");
    uitest::LauncherUi launcher;
    launcher.UseSettings("{\"GateURLs\" : [\"" + gate.BaseUrl() + "\"], \"TrackURL\" : \"http://127.0.0.1:9/t\"}");
    launcher.Run([&](MainForm& form) {
        ASSERT_TRUE(WaitForIdle());
        Send(MSG_SHOW_WINDOW, 1, 0);
        kit::Form* box = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm("MsgBox")) != nullptr; }));
        // The exception state means the error box is the one now asking.
        ASSERT_TRUE(uitest::SpinUntil([] { return Status().stateType == StateTypeException; }));
        for (int request = 0; request < 3; ++request) {
            SCOPED_TRACE(request);
            // The player has put the main window in front of its box meanwhile.
            form.BringToFront();
            ASSERT_EQ(platform::EnumerateWindows().front().handle, form.Handle());
            EXPECT_TRUE(StartRequestFromOutside());
            uitest::DrainUi();
            // Each request must raise the existing box above the form.
            EXPECT_EQ(platform::EnumerateWindows().front().handle, box->Handle()) << "the box is raised";
            EXPECT_TRUE(box->HasKeyboardFocus());
            EXPECT_TRUE(form.IsVisible());
        }
        // What the requests handed the worker has run: a new road would have left the error's state.
        int state = StateTypeNone;
        // The state is read on the worker thread itself; a null state counts as StateTypeNone.
        ASSERT_TRUE(applytest::RunOn(kit::kThreadWorker, [&] {
            const State* current = LauncherData::Instance().currentState.get();
            state = current == nullptr ? StateTypeNone : current->GetType();
        }));
        EXPECT_EQ(state, StateTypeException);
        EXPECT_FALSE(StartGameWhenReady());
        // Exactly one visible box: the requests opened no second one.
        EXPECT_EQ(VisibleBoxes(), 1);
        EXPECT_EQ(uitest::FindForm("MsgBox"), box);
        uitest::SaveScreenshot(uitest::GrabWithDialogs(form), "main_window_start_request_under_the_error_box");
        uitest::PressKey(*box, Qt::Key_Escape);
        EXPECT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
    });
}

TEST(MainWindow, GameClientMessagesFromAnyOtherProcessAreDropped) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& form) {
        platform::WindowSpec spec;
        // A window registered in this process under the game client's class name; its handler
        // answers 1 to any message.
        spec.className = "UnityWndClass";
        spec.handler = [](const platform::WindowMessage&) -> uint64_t { return 1; };
        platform::WindowHandle pretender = platform::RegisterWindow(std::move(spec));
        ASSERT_NE(pretender, platform::kNoWindow);
        // Sent from this process (not the game folder's client): no answer at all, and nothing taken.
        EXPECT_EQ(platform::SendWindowMessage(form.Handle(), MSG_GAME_WINDOW, 0, pretender, 500ms), std::nullopt);
        LauncherData& data = LauncherData::Instance();
        // The main window must not have stored the pretend window as the game window.
        EXPECT_EQ(data.Snapshot().gameWindow, platform::kNoWindow);
        for (uint32_t query : {MSG_GAME_QUERY_PREDLC, MSG_GAME_QUERY_PROGRESS, MSG_GAME_QUERY_SPEED}) {
            EXPECT_EQ(platform::SendWindowMessage(form.Handle(), query, 0, 0, 500ms), std::nullopt) << query;
        }
        platform::UnregisterWindow(pretender);
    });
}

TEST(MainWindow, AnUpdateErrorShowsTheErrorBoxAndRetryWithTheServerBackInstallsAndStartsTheGame) {
    uitest::DemoServers servers;
    // The demo release's file map is kept to compare installed files byte for byte later.
    uitest::Release game = servers.DemoGameRelease();
    servers.ServeGame("1_0_1", game);
    servers.ServeLauncher("1_0_1", {{"release_notes.txt", "Demo launcher release notes\n"}});
    ASSERT_TRUE(servers.Start());
    test::TempDir records;
    setenv("VOSK_STUB_RECORD", (records.Path() / "record.txt").c_str(), 1);
    uitest::LauncherUi launcher;
    launcher.UseSettings(uitest::ServiceSettings(servers));
    std::filesystem::create_directories(launcher.GameFolder());
    launcher.Run([&](MainForm& form) {
        ASSERT_TRUE(WaitForIdle());
        // Release notes in the launcher folder show that the launcher's own update was applied.
        EXPECT_TRUE(std::filesystem::exists(launcher.Folder() / "release_notes.txt")) << "the launcher's own update";
        // With the file server down, the game road fails and the error box appears.
        servers.StopFileServer();
        Send(MSG_SHOW_WINDOW, 1, 1);
        kit::Form* box = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm("MsgBox")) != nullptr; }));
        uitest::DrainUi();
        uitest::SaveScreenshot(uitest::GrabWithDialogs(form), "main_window_update_error");
        EXPECT_NE(box->Find<kit::Label>("content")->GetText().find("Update error. Please try again."),
                  std::string::npos);
        EXPECT_EQ(box->Find<kit::Label>("btn_yes")->GetText(), "Retry");
        EXPECT_EQ(box->Find<kit::Label>("btn_no")->GetText(), "CANCEL");

        // The server must be back before Retry, or the retry would fail the same way.
        ASSERT_TRUE(servers.RestartFileServer());
        uitest::ClickControl(*box, "btn_yes");
        std::string record;
        ASSERT_TRUE(uitest::SpinUntil([&] {
            record = test::TempDir::Read(records.Path() / "record.txt");
            return record.find("arg 1 ") != std::string::npos;
        }));
        for (const auto& [name, bytes] : game) {
            EXPECT_TRUE(test::TempDir::Read(launcher.GameFolder() / name) == bytes) << name;
        }
        // The version map must equal the helper's text for release 1_0_1 and its files.
        EXPECT_EQ(test::TempDir::Read(launcher.GameFolder() / "version_map.txt"),
                  uitest::VersionMapText("1_0_1", game));
        // The game's start hides the launcher (minimised without a tray).
        EXPECT_TRUE(uitest::SpinUntil([&] { return form.IsMinimized() || !form.IsVisible(); }));
    });
    // Unset so later tests in the process do not inherit the record path.
    unsetenv("VOSK_STUB_RECORD");
}

}  // namespace
