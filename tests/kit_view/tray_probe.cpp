// Drives the tray icon under a real X server with a tray host (run by tray_under_xvfb.sh): the icon shows,
// its menu holds the items, hiding to the tray hides the window, a double-click shows it again.

#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>

#include "kit/view/qt_access.h"
#include "kit/view/tray_icon.h"
#include "kit/view/ui_application.h"
#include "tests/kit_view/view_fixture.h"

namespace {

// Counts the failed checks; main's exit status is 1 when there is any.
int failures = 0;

// Prints each result instead of asserting, so a failed step does not stop the later ones.
void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    // Started here with the real arguments, so the StartOffscreenUi call inside RunOnUiThread
    // returns early and Qt keeps the platform from the environment instead of offscreen.
    kit::StartUi(argc, argv);
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        Check(kit::HasDisplay(), "a real display");
        // Polled rather than checked once, since the tray may become available only after the loop
        // has run.
        Check(test::SpinUntil([] { return kit::TrayIcon::IsAvailable(); }), "the desktop has a tray");
        auto* form = new test::GalleryForm("Launcher", "skin.xml");
        Check(form->Create(), "window built");
        form->Show();

        kit::TrayIcon tray;
        int shown = 0;
        int exits = 0;
        Check(tray.SetIconFromSkin("gallery/logo.png"), "icon from the skin");
        tray.SetToolTip("Launcher");
        tray.SetMenu({{"Show", [&] { ++shown; }}, {"Exit", [&] { ++exits; }}});
        tray.SetDoubleClickHandler([form] { form->BringToFront(); });
        Check(tray.Show(), "icon shown");
        Check(test::SpinUntil([&] { return tray.IsShown(); }), "icon visible in the tray");
        Check(tray.MenuTexts() == std::vector<std::string>{"Show", "Exit"}, "menu items");
        QSystemTrayIcon* icon = kit::SystemTrayIconOf(tray);
        const auto actions = icon->contextMenu()->actions();
        // Triggers Exit first. With any other number of items nothing is triggered, and the next
        // check fails.
        if (actions.size() == 2) {
            actions[1]->trigger();
            actions[0]->trigger();
        }
        Check(shown == 1 && exits == 1, "menu items run their actions");

        form->HideToTray();
        Check(test::SpinUntil([&] { return !form->IsVisible(); }), "hidden to the tray");
        Check(!form->IsMinimized(), "hidden, not minimised");
        // The signal is emitted directly, as for a double-click on the icon; the handler set above
        // brings the form to the front.
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        Check(test::SpinUntil([&] { return form->IsVisible(); }), "double-click shows the window again");
        delete form;
    });
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
