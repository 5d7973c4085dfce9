// Where the desktop has no tray (offscreen), the tray icon does not show and hiding to the tray minimises
// the window instead, so it is never lost.

#include <gtest/gtest.h>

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

}  // namespace
