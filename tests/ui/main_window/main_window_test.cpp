/*
 * Starts the launcher in English, checks its main form is visible, then saves a screenshot after a
 * short UI spin.
 */
#include <gtest/gtest.h>

#include "tests/ui/support/ui_fixture.h"

namespace {

TEST(MainWindow, ShowsAfterStart) {
    uitest::LauncherUi launcher("en");
    launcher.Run([](MainForm& form) {
        EXPECT_TRUE(form.IsVisible());
        uitest::Spin(300);
        uitest::SaveScreenshot(uitest::Grab(form), "main_window_en");
    });
}

}  // namespace
