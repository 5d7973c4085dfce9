// Drives windows under a real X server (run by the scripts beside it):
//   dialog <picture.png>  a dimmed dialog over its owner, grabbed from the root window: the owner shows
//                         dimmed through the layer, not black, with or without a compositor;
//   popup                 a popup shown beside a focused owner under a window manager: the owner keeps
//                         the focus and the activation, also by the desktop's account (xdotool);
//   shadow <starts>       a form with the default shadow shown afresh that many times under a window
//                         manager and a compositor that draws shadows of its own (xcompmgr -c), grabbed
//                         from the root window each time: the shadow fades out to the desktop at the
//                         window's outer edge, never a dark band with a hard edge;
//   hideshow <rounds>     a form hidden to the tray on a desktop without one (so minimised) and shown again
//                         with one show, at once or a little later, that many times: each show brings it
//                         back and it stays, by the desktop's account (xprop, xwininfo).

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "kit/view/qt_access.h"
#include "kit/view/ui_application.h"
#include "tests/kit_view/view_fixture.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

class PopupForm : public test::GalleryForm {
public:
    PopupForm() : GalleryForm("Popup", "dialog.xml") {}
    bool IsPopup() const override { return true; }
};

// The desktop's active window by its own account.
unsigned long DesktopActiveWindow() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("xdotool getactivewindow 2>/dev/null", "r"), pclose);
    unsigned long id = 0;
    if (pipe == nullptr || std::fscanf(pipe.get(), "%lu", &id) != 1) return 0;
    return id;
}

QImage GrabRoot() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
}

void RunDialog(const std::string& picturePath) {
    auto* owner = new test::GalleryForm("Gallery", "skin.xml");
    Check(owner->Create(), "owner built");
    owner->MoveTo(100, 80);
    owner->Show();
    test::Spin(500);
    auto* dialog = new test::GalleryForm("Dialog", "dialog.xml");
    Check(dialog->ShowModal(owner, {}), "dialog shown over its owner");
    test::Spin(1500);
    QImage root = GrabRoot();
    root.save(QString::fromStdString(picturePath), "PNG");
    kit::Rect panel = owner->WindowRect();
    // The owner's white body (bottom left) and its dark caption, through the half-transparent black.
    QColor body = root.pixelColor(panel.left + 10, panel.top + 380);
    QColor caption = root.pixelColor(panel.left + 200, panel.top + 15);
    QColor middle = root.pixelColor(panel.left + 240, panel.top + 140);
    Check(std::abs(body.red() - 127) <= 6 && std::abs(body.green() - 127) <= 6,
          "owner body dimmed to half, got " + body.name().toStdString());
    Check(caption.blue() > 4 && caption.blue() < 0x40 / 2 + 6,
          "owner caption dimmed, not black, got " + caption.name().toStdString());
    Check(middle == QColor(Qt::white), "dialog panel opaque, got " + middle.name().toStdString());
    dialog->Close();
    test::Spin(200);
    delete owner;
}

void RunPopup() {
    auto* owner = new test::GalleryForm("Gallery", "skin.xml");
    Check(owner->Create(), "owner built");
    owner->MoveTo(100, 80);
    owner->Show();
    Check(test::SpinUntil([&] { return owner->HasKeyboardFocus(); }), "owner focused");
    unsigned long ownerId = kit::WidgetOf(*owner)->winId();
    Check(test::SpinUntil([&] { return DesktopActiveWindow() == ownerId; }), "owner active on the desktop");
    auto* popup = new PopupForm();
    Check(popup->Create(owner), "popup built");
    kit::Rect r = owner->WindowRect();
    popup->MoveTo(r.right - 250, r.top + 60);
    for (bool activate : {false, true}) {
        std::string how = activate ? "Show()" : "Show(false)";
        popup->Show(activate);
        Check(test::SpinUntil([&] { return kit::WidgetOf(*popup)->windowHandle()->isExposed(); }),
              how + ": popup on screen");
        test::Spin(800);
        Check(owner->HasKeyboardFocus(), how + ": owner keeps the focus");
        Check(DesktopActiveWindow() == ownerId, how + ": owner stays the active window");
        popup->Hide();
        test::Spin(200);
    }
    delete popup;
    delete owner;
}

// The desktop's grey beside the window's left edge: 1 px inside the window (where the shadow image is clear)
// and 28 px inside (where it lets about 60 % of the desktop through).
void RunShadow(int starts) {
    for (int start = 1; start <= starts; ++start) {
        auto* form = new test::GalleryForm("Gallery", "skin.xml");
        Check(form->Create(), "form built");
        form->MoveTo(150, 120);
        form->Show();
        Check(test::SpinUntil([&] { return kit::WidgetOf(*form)->windowHandle()->isExposed(); }), "form on screen");
        test::Spin(700);
        QImage root = GrabRoot();
        const kit::Rect panel = form->WindowRect();
        const int edge = panel.left - kit::WidgetOf(*form)->ShadowInsets().left;
        const int row = panel.top + 150;
        const int desktop = qGray(root.pixel(20, 20));
        const int outer = qGray(root.pixel(edge + 1, row));
        const int inner = qGray(root.pixel(edge + 28, row));
        const std::string readings = "start " + std::to_string(start) + ": desktop " + std::to_string(desktop) +
                                     ", 1 px in " + std::to_string(outer) + ", 28 px in " + std::to_string(inner);
        std::printf("%s\n", readings.c_str());
        Check(std::abs(outer - desktop) <= 6, readings + ": the outer edge shows the desktop");
        Check(inner * 100 >= desktop * 45, readings + ": 28 px in the desktop still shows through");
        delete form;
        test::Spin(300);
    }
}

// The desktop's view of a window: iconic (minimised) and whether it is viewable.
std::string DesktopState(unsigned long window) {
    const std::string command = "xprop -id " + std::to_string(window) + " WM_STATE 2>/dev/null | grep -q Iconic && " +
                                "echo iconic || (xwininfo -id " + std::to_string(window) +
                                " 2>/dev/null | grep -q IsViewable && echo shown || echo gone)";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[32] = {};
    if (pipe == nullptr || std::fgets(line, sizeof line, pipe.get()) == nullptr) return "unknown";
    std::string state = line;
    return state.substr(0, state.find('\n'));
}

// The show a second start or the tray's "Open main window" gives the main window.
void ShowAgain(kit::Form& form) {
    if (form.IsMinimized()) form.Restore();
    else form.Show(false);
    form.BringToFront();
}

void RunHideShow(int rounds) {
    auto* form = new test::GalleryForm("Gallery", "skin.xml");
    Check(form->Create(), "form built");
    form->MoveTo(150, 120);
    form->Show();
    // Another window that the player clicks before each round, as into the terminal that then asks for the
    // show: the desktop keeps its focus from an application's own wish to be activated.
    auto* other = new test::GalleryForm("Other", "skin.xml");
    Check(other->Create(), "other window built");
    other->MoveTo(700, 120);
    other->Show();
    const kit::Rect otherRect = other->WindowRect();
    const std::string clickOther = "xdotool mousemove " + std::to_string(otherRect.left + 200) + " " +
                                   std::to_string(otherRect.top + 200) + " click 1";
    const unsigned long window = kit::WidgetOf(*form)->winId();
    Check(test::SpinUntil([&] { return DesktopState(window) == "shown"; }), "form shown");
    // Shown right after the hide (the show then races the window manager's minimise) or once it has gone.
    const int waits[] = {0, 0, 1, 5, 20, 60, 300};
    for (int round = 0; round < rounds; ++round) {
        const int wait = waits[round % std::size(waits)];
        Check(std::system(clickOther.c_str()) == 0, "a click into the other window");
        test::Spin(200);
        form->HideToTray();
        if (wait > 0) test::Spin(wait);
        ShowAgain(*form);
        const std::string what =
            "round " + std::to_string(round + 1) + ", shown " + std::to_string(wait) + " ms after the hide";
        bool back = test::SpinUntil([&] { return DesktopState(window) == "shown"; });
        // The window manager may act on the minimise only now: the window must stay.
        test::Spin(700);
        const std::string state = DesktopState(window);
        Check(back && state == "shown", what + ": back and staying (" + state + ")");
        if (state != "shown") {
            ShowAgain(*form);
            test::SpinUntil([&] { return DesktopState(window) == "shown"; });
        }
    }
    delete other;
    delete form;
}

}  // namespace

int main(int argc, char** argv) {
    kit::StartUi(argc, argv);
    std::string mode = argc > 1 ? argv[1] : "";
    std::string picture = argc > 2 ? argv[2] : "dialog.png";
    test::RunOnUiThread([&] {
        test::ViewSkin skin;
        Check(kit::HasDisplay(), "a real display");
        if (mode == "dialog") RunDialog(picture);
        else if (mode == "popup") RunPopup();
        else if (mode == "shadow") RunShadow(std::atoi(picture.c_str()));
        else if (mode == "hideshow") RunHideShow(std::atoi(picture.c_str()));
        else Check(false, "mode dialog, popup, shadow or hideshow");
    });
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
