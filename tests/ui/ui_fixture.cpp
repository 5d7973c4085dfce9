#include "tests/ui/ui_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdlib>

#include "app/main_thread.h"
#include "core/dialog_requests.h"
#include "tests/support/child_process.h"
#include "core/launch_options.h"
#include "kit/base/thread_manager.h"
#include "kit/view/qt_access.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/isolated_launcher.h"
#include "tests/ui/launcher_process.h"

namespace uitest {
namespace {

// Every dialog class of the launcher that can sit over another window.
constexpr std::string_view kDialogClasses[] = {"SettingForm", "SetupPathForm", "PreDlcForm", "OptionsBox", "MsgBox"};

// The launcher's UI thread with the test's body as its first task after the start-up.
class TestMainThread : public MainThread {
public:
    explicit TestMainThread(const std::function<void(MainForm&)>& body) : body_(body) {}

protected:
    void Init() override {
        MainThread::Init();
        kit::ThreadManager::PostTask(kit::kThreadUi, [this] { RunBody(); });
    }

private:
    void RunBody() {
        MainForm* form = FindMainForm();
        EXPECT_NE(form, nullptr) << "the start-up shows the main window";
        if (form != nullptr) body_(*form);
        // A road still running gets no more boxes: one asked for while the main window goes would outlive the run.
        SetDialogPresenter(nullptr);
        if (FindMainForm() != nullptr) DrainUi();  // a box asked for before; a closed main window's loop runs no task
        CloseDialogsLeftOpen();
        // The loop ends with the main window's tear-down, as in the launcher.
        if (MainForm* open = FindMainForm()) open->OnExit();
        else Quit();
    }

    // A dialog the body left open would stay in the process's list of open forms after the run, and the next
    // case's launcher would find it as its own: each is closed as the kit closes it, and goes before the run ends.
    static void CloseDialogsLeftOpen() {
        for (std::string_view className : kDialogClasses) {
            while (kit::Form* dialog = kit::Form::FindByClass(className)) {
                dialog->Close();
                if (!SpinUntil([&] { return kit::Form::FindByClass(className) != dialog; })) return;
            }
        }
    }

    const std::function<void(MainForm&)>& body_;
};

QPoint WidgetPoint(const kit::Form& form, kit::Point point) {
    return QPoint(point.x, point.y) + kit::WidgetOf(form)->PanelOffset();
}

void SendMouse(const kit::Form& form, QEvent::Type type, kit::Point point) {
    QWidget* widget = kit::WidgetOf(form);
    QPoint local = WidgetPoint(form, point);
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// Removed when the test program ends, with the fonts every run installs into it.
const fs::path& MachineFolder() {
    static const bool qtSet = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        return true;
    }();
    (void)qtSet;
    return test::IsolatedProcessFolder();
}

std::string ClosedPortSettings() {
    return R"({"GateURLs" : ["http://127.0.0.1:9/"], "TrackURL" : "http://127.0.0.1:9/track"})";
}

LauncherUi::LauncherUi(std::string language) : language_(std::move(language)) {
    test::FreshLauncherData();
    MachineFolder();
    folder_.Write("save/setting.json", ClosedPortSettings());
    // Not a first run: the game folder lies inside the launcher's folder, not beside the test program.
    folder_.Write("save/EnvConfig.json", "{\"gamePath\" : \"" + GameFolder().string() + "\"}");
}

LauncherUi::~LauncherUi() {
    test::EndProcessesRunning(GameFolder() / "VOSK.exe");
    if (!previous_.empty()) {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
}

void LauncherUi::Run(const std::function<void(MainForm& form)>& body) {
    previous_ = fs::current_path();
    fs::current_path(folder_.Path());
    SetLanguageOverride(language_);
    {
        TestMainThread thread(body);
        thread.RunOnCurrentThread();
    }
    ClearLanguageOverride();
    fs::current_path(previous_);
    previous_.clear();
}

MainForm* FindMainForm() { return dynamic_cast<MainForm*>(kit::Form::FindByClass("Launcher")); }

kit::Form* FindForm(std::string_view className) { return kit::Form::FindByClass(className); }

kit::Point CentreOf(const kit::Form& form, std::string_view name) {
    kit::Control* control = form.FindControl(name);
    EXPECT_NE(control, nullptr) << "no control " << name;
    if (control == nullptr) return {};
    const kit::Rect& r = control->GetRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void MoveMouse(const kit::Form& form, kit::Point point) { SendMouse(form, QEvent::MouseMove, point); }

void Click(const kit::Form& form, kit::Point point) {
    SendMouse(form, QEvent::MouseMove, point);
    SendMouse(form, QEvent::MouseButtonPress, point);
    SendMouse(form, QEvent::MouseButtonRelease, point);
}

void ClickControl(const kit::Form& form, std::string_view name) {
    if (form.FindControl(name) != nullptr) Click(form, CentreOf(form, name));
    else ADD_FAILURE() << "no control " << name;
}

void HoverControl(const kit::Form& form, std::string_view name) {
    if (form.FindControl(name) != nullptr) MoveMouse(form, CentreOf(form, name));
    else ADD_FAILURE() << "no control " << name;
}

void WheelControl(const kit::Form& form, std::string_view name, int notches) {
    QWidget* widget = kit::WidgetOf(form);
    QPoint at = WidgetPoint(form, CentreOf(form, name));
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

void PressKey(const kit::Form& form, int qtKey) {
    QString text;
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) text = "\r";
    else if (qtKey == Qt::Key_Space) text = " ";
    else if (qtKey == Qt::Key_Escape) text = QString(QChar(27));
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(kit::WidgetOf(form), &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(kit::WidgetOf(form), &release);
}

void CloseFromDesktop(const kit::Form& form) {
    QCloseEvent event;
    QApplication::sendEvent(kit::WidgetOf(form), &event);
}

QImage Grab(const kit::Form& form) { return kit::RenderForm(form); }

QImage GrabWithDialogs(const kit::Form& owner) {
    QImage picture = kit::RenderForm(owner);
    QPainter painter(&picture);
    QPoint origin = kit::WidgetOf(owner)->pos();
    for (std::string_view className : kDialogClasses) {
        kit::Form* dialog = kit::Form::FindByClass(className);
        if (dialog == nullptr || dialog->Owner() != &owner || !dialog->IsVisible()) continue;
        painter.drawImage(kit::WidgetOf(*dialog)->pos() - origin, kit::RenderForm(*dialog));
    }
    return picture;
}

fs::path ScreenshotDir() {
    fs::path dir = fs::path(LAUNCHER_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    return dir;
}

fs::path SaveScreenshot(const QImage& picture, const std::string& name) {
    fs::path file = ScreenshotDir() / (name + ".png");
    picture.save(QString::fromStdString(file.string()), "PNG");
    return file;
}

std::string AskX(const std::vector<std::string>& argv) {
    test::TempDir out;
    test::RunProgram(argv, (out.Path() / "out.txt").string());
    return test::TempDir::Read(out.Path() / "out.txt");
}

std::string RunX(const std::vector<std::string>& argv) {
    test::TempDir out;
    const int code = test::RunProgram(argv, (out.Path() / "out.txt").string());
    std::string output = test::TempDir::Read(out.Path() / "out.txt");
    EXPECT_EQ(code, 0) << argv.front() << " " << argv.at(1) << ": " << output;
    return output;
}

}  // namespace uitest
