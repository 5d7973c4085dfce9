#pragma once

#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/view/form.h"
#include "tests/kit_view/qt_wait.h"
#include "tests/support/temp_dir.h"
#include "ui/main_form.h"

namespace uitest {

namespace fs = std::filesystem;

// The per-user places of the platform layer (runtime folder with locks and windows, registry, fonts,
// autostart) in one temporary folder for the test process and every program it starts; Qt runs
// offscreen and the web engine without its sandbox (the tests run as root).
const fs::path& MachineFolder();

// Service settings that keep every request on loopback: a closed port refuses at once.
std::string ClosedPortSettings();

// The launcher in this process: a launcher folder of its own (the current folder while it runs) with
// the closed-port settings, started as the launcher's UI thread starts (LauncherData, the worker, the
// skin archive and kit, the common configuration, the main window and the dialog presenter).
class LauncherUi {
public:
    // `language`: one of the 18 language codes, chosen as "set_language" would.
    explicit LauncherUi(std::string language = "en");
    ~LauncherUi();  // also ends the game stand-ins started from its game folder
    LauncherUi(const LauncherUi&) = delete;
    LauncherUi& operator=(const LauncherUi&) = delete;

    // Runs the start-up on this thread, then `body` as a task on thread 0 with the main window; then the
    // main window is closed as MSG_EXIT closes it (unless the body did) and the threads end.
    void Run(const std::function<void(MainForm& form)>& body);
    // Replaces the service settings (setting.json) before Run.
    void UseSettings(const std::string& settingJson) { folder_.Write("save/setting.json", settingJson); }
    const fs::path& Folder() const { return folder_.Path(); }
    fs::path GameFolder() const { return folder_.Path() / "Varneth Game"; }
    const test::TempDir& Dir() const { return folder_; }

private:
    std::string language_;
    test::TempDir folder_;
    fs::path previous_;
};

// The open main window of this process, or null.
MainForm* FindMainForm();
// The front-most open form of a window class, or null.
kit::Form* FindForm(std::string_view className);

// The UI loop's waits (tests/kit_view/qt_wait.h).
using test::DrainUi;
using test::Spin;
using test::SpinUntil;

// Player input as the desktop delivers it, with real Qt events on the form's widget; points are in the
// form's client coordinates, controls are found by name (the test fails when one is missing).
void MoveMouse(const kit::Form& form, kit::Point point);
void Click(const kit::Form& form, kit::Point point);
void ClickControl(const kit::Form& form, std::string_view name);
void HoverControl(const kit::Form& form, std::string_view name);
// Wheel notches over a control (positive: away from the player).
void WheelControl(const kit::Form& form, std::string_view name, int notches);
// A key press (Qt key code, e.g. Qt::Key_Return).
void PressKey(const kit::Form& form, int qtKey);
// The frame's close button, Alt+F4 or a task bar's close: the desktop's close request.
void CloseFromDesktop(const kit::Form& form);
kit::Point CentreOf(const kit::Form& form, std::string_view name);

// Pictures: a form as painted; a form with the forms over it (dialogs) drawn in place.
QImage Grab(const kit::Form& form);
QImage GrabWithDialogs(const kit::Form& owner);
fs::path ScreenshotDir();
// Writes the picture as <name>.png into the build's screenshots folder; returns its path.
fs::path SaveScreenshot(const QImage& picture, const std::string& name);

// An X tool run to its end (xdotool, xprop, ...): its output. RunX also expects it to succeed.
std::string RunX(const std::vector<std::string>& argv);
std::string AskX(const std::vector<std::string>& argv);

}  // namespace uitest
