#include <gtest/gtest.h>

#include <string>

#include "core/launcher_data.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Opens a box through the real request, pictures it over the main window, then dismisses it with Esc.
void Picture(MainForm& form, const char* boxClass, const std::string& name) {
    kit::Form* box = nullptr;
    ASSERT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm(boxClass)) != nullptr && box->IsVisible(); }));
    uitest::Spin(100);
    uitest::SaveScreenshot(uitest::GrabWithDialogs(form), name);
    uitest::PressKey(*box, Qt::Key_Escape);
    EXPECT_TRUE(uitest::SpinUntil([&] { return uitest::FindForm(boxClass) == nullptr; }));
}

TEST(MainWindowScreenshots, TheWindowAndItsBoxesInFourScripts) {
    for (const char* language : {"en", "th", "ar", "zh_CN"}) {
        SCOPED_TRACE(language);
        const std::string tag = language;
        uitest::LauncherUi launcher(language);
        launcher.Run([&](MainForm& form) {
            uitest::Spin(200);
            uitest::SaveScreenshot(uitest::Grab(form), "main_window_" + tag);
            LauncherData& data = LauncherData::Instance();
            data.ShowMsgBox(platform::kNoWindow, "STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "",
                            "STRING_CONFIRM", nullptr);
            Picture(form, "MsgBox", "main_window_msgbox_one_button_" + tag);
            data.ShowMsgBox(platform::kNoWindow, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL",
                            "STRING_CONFIRM", nullptr);
            Picture(form, "MsgBox", "main_window_msgbox_two_buttons_" + tag);
            data.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                                {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM", nullptr);
            Picture(form, "OptionsBox", "main_window_optionsbox_" + tag);
        });
    }
}

}  // namespace
