#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "kit/model/language_table.h"
#include "kit/model/text_controls.h"
#include "tests/ui/ui_fixture.h"

namespace {

// One box as a script shows it: the texts its labels hold and its picture.
struct Shown {
    std::string title;
    std::string content;
    QImage picture;
};

std::string LabelText(const kit::Form& box, const char* name) {
    auto* label = box.Find<kit::Label>(name);
    return label == nullptr ? "" : label->GetText();
}

// Opens a box through the real request and pictures it over the main window; checks that it stands centred over
// its owner, that it covers what it stands over in the picture and that its labels hold the language's texts of
// the keys asked for (an empty title key: a box without a title). Then dismisses it with Esc.
Shown Picture(MainForm& form, const char* boxClass, const char* titleKey, const char* contentKey,
              const std::string& name) {
    kit::Form* box = nullptr;
    EXPECT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm(boxClass)) != nullptr && box->IsVisible(); }));
    if (box == nullptr) return {};
    uitest::DrainUi();
    const kit::Rect owner = form.WindowRect();
    const kit::Rect placed = box->WindowRect();
    EXPECT_LE(std::abs((placed.left + placed.right) - (owner.left + owner.right)), 1) << name << ": centred across";
    EXPECT_LE(std::abs((placed.top + placed.bottom) - (owner.top + owner.bottom)), 1) << name << ": centred down";
    const QImage over = uitest::GrabWithDialogs(form);
    uitest::SaveScreenshot(over, name);
    EXPECT_NE(over, uitest::Grab(form)) << name << ": the box is not in the picture";
    const kit::LanguageTable& language = kit::LanguageTable::Current();
    Shown shown{LabelText(*box, "title"), LabelText(*box, "content"), uitest::Grab(*box)};
    if (*titleKey != '\0') {
        EXPECT_EQ(shown.title, language.GetText(titleKey)) << name;
    }
    EXPECT_EQ(shown.content, language.GetText(contentKey)) << name;
    EXPECT_FALSE(shown.content.empty()) << name;
    // The text is drawn: without it the box looks otherwise.
    if (auto* content = box->Find<kit::Label>("content")) {
        content->SetText("");
        EXPECT_NE(uitest::Grab(*box), shown.picture) << name << ": the content is not drawn";
        content->SetText(shown.content);
    }
    uitest::PressKey(*box, Qt::Key_Escape);
    EXPECT_TRUE(uitest::SpinUntil([&] { return uitest::FindForm(boxClass) == nullptr; }));
    return shown;
}

// The pictures are what the layout's reviewers look at: each script's window and boxes. Each box shows its texts
// in that script, so its picture differs from every other script's.
TEST(MainWindowScreenshots, TheWindowAndItsBoxesInFourScripts) {
    const std::vector<std::string> languages = {"en", "th", "ar", "zh_CN"};
    std::map<std::string, std::map<std::string, Shown>> boxes;  // box, language
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        uitest::LauncherUi launcher(language);
        launcher.Run([&](MainForm& form) {
            uitest::DrainUi();
            uitest::SaveScreenshot(uitest::Grab(form), "main_window_" + language);
            LauncherData& data = LauncherData::Instance();
            data.ShowMsgBox(platform::kNoWindow, "STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "",
                            "STRING_CONFIRM", nullptr);
            boxes["one button"][language] =
                Picture(form, "MsgBox", "STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED",
                        "main_window_msgbox_one_button_" + language);
            data.ShowMsgBox(platform::kNoWindow, "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_CANCEL",
                            "STRING_CONFIRM", nullptr);
            boxes["two buttons"][language] =
                Picture(form, "MsgBox", "STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD",
                        "main_window_msgbox_two_buttons_" + language);
            data.ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                                {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM", nullptr);
            boxes["options"][language] =
                Picture(form, "OptionsBox", "", "STRING_SHUT_OPTION_NOTICE", "main_window_optionsbox_" + language);
        });
    }
    for (const auto& [box, shown] : boxes) {
        for (std::size_t i = 0; i < languages.size(); ++i) {
            for (std::size_t j = i + 1; j < languages.size(); ++j) {
                const Shown& a = shown.at(languages[i]);
                const Shown& b = shown.at(languages[j]);
                EXPECT_NE(a.content, b.content) << box << ": " << languages[i] << " and " << languages[j];
                EXPECT_NE(a.picture, b.picture) << box << ": " << languages[i] << " and " << languages[j];
            }
        }
    }
}

}  // namespace
