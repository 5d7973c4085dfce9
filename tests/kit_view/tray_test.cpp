// Where the desktop has no tray (offscreen), the tray icon does not show and hiding to the tray minimises
// the window instead, so it is never lost. The tray menu's entries run in the UI language's direction.

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

#include "kit/view/qt_access.h"
#include "kit/view/tray_icon.h"
#include "tests/kit_view/view_fixture.h"

namespace {

TEST(KitViewTray, WithoutATrayHidingToTheTrayMinimises) {
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new test::GalleryForm("Launcher", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        kit::TrayIcon tray;
        EXPECT_TRUE(tray.SetIconFromSkin("gallery/logo.png"));
        EXPECT_FALSE(tray.SetIconFromSkin("gallery/none.png"));
        tray.SetMenu({{"Show", [] {}}, {"Exit", [] {}}});
        EXPECT_EQ(tray.MenuTexts(), (std::vector<std::string>{"Show", "Exit"}));
        EXPECT_FALSE(kit::TrayIcon::IsAvailable());
        EXPECT_FALSE(tray.Show());
        EXPECT_FALSE(tray.IsShown());
        form->HideToTray();
        EXPECT_TRUE(test::SpinUntil([&] { return form->IsMinimized(); }));
        EXPECT_TRUE(form->IsVisible());
        form->BringToFront();
        EXPECT_FALSE(form->IsMinimized());
        delete form;
    });
}

// The space left and right of the ink of a menu's last entry as painted.
std::pair<int, int> InkMargins(QMenu& menu) {
    const QImage picture = menu.grab().toImage();
    const QRect entry = menu.actionGeometry(menu.actions().back()).adjusted(2, 2, -2, -2);
    const QRgb ground = picture.pixel(entry.left(), entry.top());
    int left = entry.right(), right = entry.left();
    for (int y = entry.top(); y <= entry.bottom(); ++y) {
        for (int x = entry.left(); x <= entry.right(); ++x) {
            if (qGray(picture.pixel(x, y)) + 60 >= qGray(ground)) continue;
            left = std::min(left, x - entry.left());
            right = std::max(right, x);
        }
    }
    return {left, entry.right() - right};
}

// The menu's entries lie in the direction of the UI language: right to left in Arabic.
TEST(KitViewTray, TheMenuRunsInTheUiLanguagesDirection) {
    test::RunOnUiThread([] {
        for (const char* code : {"en", "ar"}) {
            test::ViewSkin skin(code);
            kit::TrayIcon tray;
            tray.SetMenu({{"\u0641\u062a\u062d \u0627\u0644\u0646\u0627\u0641\u0630\u0629 \u0627\u0644\u0631\u0626\u064a\u0633\u064a\u0629", [] {}},
                          {"\u062e\u0631\u0648\u062c", [] {}}});
            QMenu* menu = kit::SystemTrayIconOf(tray)->contextMenu();
            ASSERT_NE(menu, nullptr);
            menu->popup(QPoint(100, 100));
            ASSERT_TRUE(test::SpinUntil([&] { return menu->isVisible(); }));
            const auto [left, right] = InkMargins(*menu);
            menu->hide();
            if (std::string(code) == "ar") EXPECT_LT(right, left) << "right to left: " << left << " " << right;
            else EXPECT_LT(left, right) << "left to right: " << left << " " << right;
        }
    });
}

}  // namespace
