// The install folder dialog opened from the setup page with real clicks: the game folder as the page shows
// it, the space needed and free (read through the free-space seam where the case needs an exact value or a
// failure), another folder through the folder picker saved at once, and every way to close it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "kit/view/form_widget.h"
#include "kit/view/qt_access.h"
#include "platform/disk_space.h"
#include "tests/ui/status_fixture.h"
#include "ui/asset_pages.h"
#include "ui/setup_path_form.h"
#include "util/strings.h"

namespace {

namespace fs = std::filesystem;
using statustest::AssetPageText;
using statustest::LabelOf;

// The tab the launcher shows with nothing installed; every OnSetupPage run asserts the main window
// has settled on it before the body runs.
constexpr int kSetupPage = MainComponents::AssetPageSetup;

// Free space answered by the seam for as long as the object lives.
class FreeSpace {
public:
    // The seam reports total as twice free, e.g. bytes 1048576 gives total 2097152; with ok false
    // every read fails and neither out value is written.
    explicit FreeSpace(bool ok, uint64_t bytes = 0) {
        platform::SetDiskSpaceSource([ok, bytes](const std::string&, uint64_t& total, uint64_t& free) {
            if (!ok) return false;
            total = bytes * 2;
            free = bytes;
            return true;
        });
    }
    // Clearing the source on destruction keeps one case's answer from reaching the next case in a
    // loop or a later test.
    ~FreeSpace() { platform::SetDiskSpaceSource({}); }
};

// The launcher with nothing installed, settled on the setup page; `body` gets the main window.
void OnSetupPage(const std::string& language, const std::function<void(MainForm&, const fs::path&)>& body) {
    // Declared before the launcher, the servers are destroyed after it, so they answer until the
    // launcher has shut down.
    statustest::LoopbackServers servers;
    servers.ServeGame("1_0_1", statustest::SmallGameRelease(20000));
    uitest::LauncherUi launcher(language);
    // The service settings are written before Run starts the launcher, so it reaches the loopback
    // gate and release.
    launcher.Dir().Write("save/setting.json", servers.SettingsJson());
    launcher.Run([&](MainForm& form) {
        // An ASSERT here leaves only this lambda, so body is skipped when the launcher never
        // settles or lands on another page.
        ASSERT_TRUE(statustest::WaitUntilSettled());
        uitest::DrainUi();
        ASSERT_EQ(statustest::CurrentAssetPage(form), kSetupPage);
        body(form, launcher.Folder());
    });
}

kit::Form* OpenDialog(MainForm& form) {
    uitest::ClickControl(form, "btn_set_path");
    kit::Form* dialog = nullptr;
    // The assignment inside the condition keeps the form found on the last try for the return;
    // callers assert it is not null.
    uitest::SpinUntil([&] { return (dialog = uitest::FindForm("SetupPathForm")) != nullptr && dialog->IsVisible(); });
    return dialog;
}

// The label's normal text colour name; the space cases expect "graya2" when enough is free and
// "red" below the need.
std::string FreeColour(const kit::Form& dialog) { return LabelOf(dialog, "lable_free_space")->TextColours().normal; }

QFileDialog* OpenPicker(kit::Form& dialog) {
    uitest::ClickControl(dialog, "btn_change");
    QFileDialog* picker = nullptr;
    uitest::SpinUntil([&] {
        // The picker is found as the application's active modal widget, so the cast is null while
        // nothing or another kind of dialog is modal.
        picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return picker != nullptr && picker->isVisible();
    });
    return picker;
}

void Choose(QFileDialog* picker, const fs::path& folder) {
    // Types the full path into the picker's name field and presses Return, as a player would; the
    // ASSERT leaves only this function, so the caller's later waits fail instead.
    auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(folder.string()));
    QTest::keyClick(name, Qt::Key_Return);
}

TEST(InstallFolderName, JoinsTheChosenFolderWithTheGameFolderName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/Varneth Game"},
        {"/home/player/Games", "/home/player/Games/Varneth Game"},
        {"/home/player/Games/", "/home/player/Games/Varneth Game"},
    };
    // Worked cases: "/" gives "/Varneth Game" with no doubled slash, and a trailing slash on the
    // chosen folder is dropped before the game folder name is added.
    for (const auto& [chosen, folder] : cases) EXPECT_EQ(SetupPathForm::InstallFolderIn(chosen), folder) << chosen;
}

TEST(SetupPathForm, ShowsTheGameFolderAsTheSetupPageDoesWithTheSpaceOfItsNearestFolder) {
    for (const std::string language : {"en", "ar"}) {
        OnSetupPage(language, [&](MainForm& form, const fs::path&) {
            // The real read of the nearest existing folder, answered again to the dialog, so that other tests
            // writing to the same disk meanwhile cannot change the text.
            uint64_t total = 0, free = 0;
            ASSERT_TRUE(platform::GetDiskSpace(LauncherData::Instance().GameFolder(), total, free));
            // Shared so the copy of the lambda held by the seam and this test see the same
            // recorded path.
            auto asked = std::make_shared<std::string>();
            platform::SetDiskSpaceSource([asked, total, free](const std::string& path, uint64_t& t, uint64_t& f) {
                *asked = path;
                t = total;
                f = free;
                return true;
            });
            kit::Form* dialog = OpenDialog(form);
            // The dialog measures while opening, so the seam can be cleared as soon as OpenDialog
            // returns.
            platform::SetDiskSpaceSource({});
            ASSERT_NE(dialog, nullptr);
            // The seam is asked with the game folder itself, even though that folder does not
            // exist yet.
            EXPECT_EQ(*asked, LauncherData::Instance().GameFolder());
            ASSERT_FALSE(fs::exists(LauncherData::Instance().GameFolder())) << "the game folder does not exist yet";
            EXPECT_EQ(LabelOf(*dialog, "text_set_path")->GetText(), LauncherData::Instance().GameFolder());
            EXPECT_EQ(AssetPageText(form, kSetupPage, "text_set_path"), LauncherData::Instance().GameFolder());
            // The dialog is modal, so the main window stays disabled until it closes.
            EXPECT_FALSE(form.IsWindowEnabled()) << "modal over the main window";
            // Only the English texts are compared; the Arabic run is checked by the folder texts
            // and its screenshot.
            if (language == "en") {
                EXPECT_EQ(LabelOf(*dialog, "lable_need_space")->GetText(), "Required disk space:  8.00G");
                EXPECT_EQ(LabelOf(*dialog, "lable_free_space")->GetText(), "Available disk space: " + FormatSize(free));
            }
            uitest::SaveScreenshot(uitest::GrabWithDialogs(form), "status_setup_dialog_" + language);
            uitest::PressKey(*dialog, Qt::Key_Escape);
            // The main window is checked only after the dialog is gone, since it re-enables when
            // the modal closes.
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
            EXPECT_TRUE(form.IsWindowEnabled());
        });
    }
}

// A folder longer than the field: the field's text stays the exact folder, its picture shows the folder's end
// (two folders that differ only there look different), and hovering it shows the whole folder as its tip.
TEST(SetupPathForm, ALongFolderShowsItsEndAndTheWholeFolderAsItsTip) {
    OnSetupPage("en", [&](MainForm& form, const fs::path& launcherFolder) {
        // 1ull << 40 bytes free is far above the 8.00G need, so no error box interrupts the
        // tooltip check.
        FreeSpace space(true, 1ull << 40);
        const fs::path deep = launcherFolder / "a folder of the player's with a name longer than the field";
        std::vector<QImage> fields;
        for (const char* last : {"first games", "other games"}) {
            // Both folders share the long prefix and differ only near the end, so only the field's
            // end can tell them apart.
            const std::string folder = (deep / last / "Varneth Game").string();
            LauncherData::Instance().SetGameFolder(folder);
            kit::Form* dialog = OpenDialog(form);
            ASSERT_NE(dialog, nullptr);
            auto* label = LabelOf(*dialog, "text_set_path");
            EXPECT_EQ(label->GetText(), folder);
            const kit::Rect& r = label->GetRect();
            // The label rect is in panel coordinates; adding PanelOffset moves its centre into the
            // widget's, e.g. rect left 10, right 110 gives x 60 plus the offset.
            const QPoint at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) + kit::WidgetOf(*dialog)->PanelOffset();
            // A ToolTip help event at the field's centre stands for the hover, and the tip text it
            // raises is then read back.
            QHelpEvent help(QEvent::ToolTip, at, kit::WidgetOf(*dialog)->mapToGlobal(at));
            QApplication::sendEvent(kit::WidgetOf(*dialog), &help);
            EXPECT_EQ(QToolTip::text().toStdString(), folder);
            const QImage picture = uitest::Grab(*dialog);
            uitest::SaveScreenshot(picture, std::string("setup_dialog_long_folder_") + last);
            // QRect built from two corners includes both, so the corners end one pixel short of
            // right and bottom; translating by PanelOffset moves the crop onto the grabbed widget.
            fields.push_back(picture.copy(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1))
                                              .translated(kit::WidgetOf(*dialog)->PanelOffset())));
            uitest::PressKey(*dialog, Qt::Key_Escape);
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
        }
        // Two different crops show the field draws the folder's end and not its shared beginning.
        EXPECT_NE(fields[0], fields[1]) << "the field shows the folder's end";
    });
}

TEST(SetupPathForm, ShowsFreeSpaceInItsUnitAndRedBelowTheNeed) {
    struct SpaceCase {
        uint64_t free;
        const char* text;
        const char* colour;
    };
    // 8589934592 is exactly the need, so grey; one byte less still rounds to 8.00G but is red, so
    // the colour follows bytes, not the shown text; 1048575 is one byte under 1M and shows as
    // 1024.00KB.
    const SpaceCase cases[] = {
        {8589934592ull, "Available disk space:  8.00G", "graya2"},
        {8589934591ull, "Available disk space:  8.00G", "red"},
        {1073741824ull, "Available disk space:  1.00G", "red"},
        {1048576, "Available disk space:  1.00M", "red"},
        {1048575, "Available disk space: 1024.00KB", "red"},
    };
    OnSetupPage("en", [&](MainForm& form, const fs::path&) {
        for (const SpaceCase& c : cases) {
            SCOPED_TRACE(c.free);
            // Scoped to the loop body, so each case installs its own answer and clears it before
            // the next dialog opens.
            FreeSpace space(true, c.free);
            kit::Form* dialog = OpenDialog(form);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(LabelOf(*dialog, "lable_free_space")->GetText(), c.text);
            EXPECT_EQ(FreeColour(*dialog), c.colour);
            uitest::ClickControl(*dialog, "btn_close");
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
        }
    });
}

TEST(SetupPathForm, AFailingFreeSpaceReadShowsTheErrorBoxAndChangesNothing) {
    OnSetupPage("en", [&](MainForm& form, const fs::path& launcherFolder) {
        std::string before = LauncherData::Instance().GameFolder();
        // Installed before the dialog opens, so its first measurement during opening already
        // fails.
        FreeSpace failing(false);
        kit::Form* dialog = OpenDialog(form);
        ASSERT_NE(dialog, nullptr);
        kit::Form* box = nullptr;
        ASSERT_TRUE(
            uitest::SpinUntil([&] { return (box = uitest::FindForm("MsgBox")) != nullptr && box->IsVisible(); }));
        // The error box is owned by the dialog, not the main window.
        EXPECT_EQ(box->Owner(), dialog);
        EXPECT_EQ(LabelOf(*box, "content")->GetText(),
                  "Unable to calculate available disk space. Select another directory.");
        // After the failed read both the folder and the free-space texts stay empty.
        EXPECT_EQ(LabelOf(*dialog, "text_set_path")->GetText(), "");
        EXPECT_EQ(LabelOf(*dialog, "lable_free_space")->GetText(), "");
        uitest::SaveScreenshot(uitest::GrabWithDialogs(*dialog), "status_setup_dialog_space_error_en");
        uitest::ClickControl(*box, "btn_yes");
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));

        // A folder picked now cannot be measured either: nothing is saved.
        QFileDialog* picker = OpenPicker(*dialog);
        ASSERT_NE(picker, nullptr);
        // The launcher folder is a real folder, but the failing seam still cannot measure it, so
        // another error box appears.
        Choose(picker, launcherFolder);
        ASSERT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm("MsgBox")) != nullptr; }));
        uitest::ClickControl(*box, "btn_yes");
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
        // Neither the failed read at opening nor the refused pick changed the saved game folder.
        EXPECT_EQ(LauncherData::Instance().GameFolder(), before);
        EXPECT_EQ(LabelOf(*dialog, "text_set_path")->GetText(), "");
        uitest::PressKey(*dialog, Qt::Key_Escape);
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
    });
}

TEST(SetupPathForm, AFolderFromThePickerIsSavedAtOnceAndStaysWhenTheDialogIsCancelled) {
    OnSetupPage("en", [&](MainForm& form, const fs::path& launcherFolder) {
        fs::path games = launcherFolder / "Games";
        // Made first so the picker can accept it as an existing folder.
        fs::create_directories(games);
        std::string before = LauncherData::Instance().GameFolder();
        kit::Form* dialog = OpenDialog(form);
        ASSERT_NE(dialog, nullptr);

        QFileDialog* picker = OpenPicker(*dialog);
        ASSERT_NE(picker, nullptr);
        // Rejecting the picker is the player's cancel; DrainUi lets the dialog handle that result
        // before the check.
        picker->reject();
        uitest::DrainUi();
        EXPECT_EQ(LauncherData::Instance().GameFolder(), before) << "a cancelled picker changes nothing";

        picker = OpenPicker(*dialog);
        ASSERT_NE(picker, nullptr);
        Choose(picker, games);
        // The dialog stores the chosen folder joined with the game folder name, as InstallFolderIn
        // does.
        std::string chosen = (games / "Varneth Game").string();
        ASSERT_TRUE(uitest::SpinUntil([&] { return LabelOf(*dialog, "text_set_path")->GetText() == chosen; }));
        EXPECT_EQ(LauncherData::Instance().GameFolder(), chosen);
        // The new path is already in EnvConfig.json while the dialog is still open, so it was
        // saved at once.
        EXPECT_NE(test::TempDir::Read(launcherFolder / "save/EnvConfig.json").find(chosen), std::string::npos);
        ASSERT_TRUE(uitest::SpinUntil([&] { return AssetPageText(form, kSetupPage, "text_set_path") == chosen; }));
        uitest::SaveScreenshot(uitest::GrabWithDialogs(form), "status_setup_dialog_chosen_en");

        // Closing from the desktop cancels the dialog, but the folder saved by the picker stays.
        uitest::CloseFromDesktop(*dialog);
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
        uitest::DrainUi();
        EXPECT_EQ(LauncherData::Instance().GameFolder(), chosen);
        // The cancel neither makes the folder nor starts an update, so the main window stays on
        // the setup page.
        EXPECT_FALSE(fs::exists(chosen)) << "cancelled: no folder made";
        EXPECT_EQ(statustest::CurrentAssetPage(form), kSetupPage) << "cancelled: no update started";
    });
}

// The picker opens on the folder that holds the game folder, so Return at once composes the same game folder
// again, never one inside it, whether the game folder is made yet or not. When its holder is not made either,
// the picker can only open on the nearest folder that is, and Return composes the game folder in that one.
TEST(SetupPathForm, ChoosingThePickerAsItOpensKeepsTheGameFolder) {
    struct Case {
        const char* name;
        const char* gameFolder;  // under the launcher's folder
        bool made;
    };
    const Case cases[] = {
        {"made", "Varneth Game", true},
        {"not made", "Varneth Game", false},
        {"holder not made", "Games/Varneth Game", false},
    };
    OnSetupPage("en", [&](MainForm& form, const fs::path& launcherFolder) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path game = launcherFolder / c.gameFolder;
            // remove_all on a path that does not exist removes nothing, so the "not made" cases
            // start from a clean state either way.
            if (c.made) fs::create_directories(game);
            else fs::remove_all(game);
            LauncherData::Instance().SetGameFolder(game.string());
            // Removed so that waiting for the file to appear again detects the save made after
            // Return.
            fs::remove(launcherFolder / "save/EnvConfig.json");
            kit::Form* dialog = OpenDialog(form);
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(LabelOf(*dialog, "text_set_path")->GetText(), game.string());
            QFileDialog* picker = OpenPicker(*dialog);
            ASSERT_NE(picker, nullptr);
            const fs::path holder = game.parent_path();
            EXPECT_EQ(picker->directory().absolutePath().toStdString(),
                      (fs::exists(holder) ? holder : launcherFolder).string());
            // Return with no name typed accepts the directory the picker opened on.
            QTest::keyClick(picker, Qt::Key_Return);
            ASSERT_TRUE(uitest::SpinUntil([&] { return fs::exists(launcherFolder / "save/EnvConfig.json"); }));
            uitest::DrainUi();
            const std::string expected =
                fs::exists(holder) ? game.string() : (launcherFolder / "Varneth Game").string();
            EXPECT_EQ(LauncherData::Instance().GameFolder(), expected);
            EXPECT_EQ(LabelOf(*dialog, "text_set_path")->GetText(), expected);
            // The saved entry has the form "gamePath" : "<folder>", so this finds the exact folder
            // and not just a prefix of it.
            EXPECT_NE(
                test::TempDir::Read(launcherFolder / "save/EnvConfig.json").find("\"gamePath\" : \"" + expected + "\""),
                std::string::npos);
            uitest::PressKey(*dialog, Qt::Key_Escape);
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
        }
    });
}

// The engine fetches game files into the launcher's update folder and deletes what it finds there under another
// MD5: a game folder there, or in the save folder, would lose its installed files. Such a choice is refused.
TEST(SetupPathForm, AFolderOfTheLauncherItselfIsRefusedAndNothingChanges) {
    OnSetupPage("en", [&](MainForm& form, const fs::path& launcherFolder) {
        // A folder inside update is refused like update itself.
        for (const char* inside : {"update", "update/predownload", "save"}) {
            SCOPED_TRACE(inside);
            // Made so the picker can accept the folder and reach the dialog's refusal.
            fs::create_directories(launcherFolder / inside);
            const std::string before = LauncherData::Instance().GameFolder();
            kit::Form* dialog = OpenDialog(form);
            ASSERT_NE(dialog, nullptr);
            QFileDialog* picker = OpenPicker(*dialog);
            ASSERT_NE(picker, nullptr);
            Choose(picker, launcherFolder / inside);
            kit::Form* box = nullptr;
            ASSERT_TRUE(uitest::SpinUntil([&] { return (box = uitest::FindForm("MsgBox")) != nullptr; }));
            EXPECT_EQ(box->Owner(), dialog);
            EXPECT_EQ(LabelOf(*box, "content")->GetText(),
                      "This directory belongs to the launcher itself. Select another directory.");
            EXPECT_EQ(LauncherData::Instance().GameFolder(), before);
            // The refused folder reaches neither the saved game folder nor the dialog's text.
            EXPECT_EQ(LabelOf(*dialog, "text_set_path")->GetText(), before);
            EXPECT_EQ(test::TempDir::Read(launcherFolder / "save/EnvConfig.json").find(inside), std::string::npos);
            uitest::ClickControl(*box, "btn_yes");
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
            uitest::PressKey(*dialog, Qt::Key_Escape);
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
        }
    });
}

// Every way out of the dialog: the cancels make nothing; Install makes the folder and starts the game road
// once, also when Enter comes twice and the focus sits on the Change button.
TEST(SetupPathForm, CancelsGiveNothingAndInstallStartsTheRoadOnce) {
    // Each way is paired with whether it should install.
    enum class Way { Escape, CloseButton, DesktopClose, InstallButton, EnterTwiceOnChange };
    const std::pair<Way, bool> ways[] = {{Way::Escape, false},
                                         {Way::CloseButton, false},
                                         {Way::DesktopClose, false},
                                         {Way::InstallButton, true},
                                         {Way::EnterTwiceOnChange, true}};
    for (const auto& [way, installs] : ways) {
        SCOPED_TRACE(static_cast<int>(way));
        // Fresh servers and launcher for each way, so an install in one case leaves no game behind
        // for the next.
        statustest::LoopbackServers servers;
        servers.ServeGame("1_0_1", statustest::SmallGameRelease(20000));
        uitest::LauncherUi launcher;
        launcher.Dir().Write("save/setting.json", servers.SettingsJson());
        launcher.Run([&](MainForm& form) {
            ASSERT_TRUE(statustest::WaitUntilSettled());
            uitest::DrainUi();
            kit::Form* dialog = OpenDialog(form);
            ASSERT_NE(dialog, nullptr);
            switch (way) {
                case Way::Escape: uitest::PressKey(*dialog, Qt::Key_Escape); break;
                case Way::CloseButton: uitest::ClickControl(*dialog, "btn_close"); break;
                case Way::DesktopClose: uitest::CloseFromDesktop(*dialog); break;
                case Way::InstallButton: uitest::ClickControl(*dialog, "btn_ok"); break;
                case Way::EnterTwiceOnChange:
                    // With focus on Change, Return would open the picker; two presses check that
                    // the install starts once and no picker opens over the closing dialog.
                    dialog->Window()->SetFocus(dialog->FindControl("btn_change"));
                    uitest::PressKey(*dialog, Qt::Key_Return);
                    uitest::PressKey(*dialog, Qt::Key_Return);
                    break;
            }
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
            // Null means no modal widget, such as a picker, remains after the dialog closed.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no picker over a closing dialog";
            fs::path game = LauncherData::Instance().GameFolder();
            if (!installs) {
                uitest::DrainUi();
                EXPECT_FALSE(fs::exists(game));
                // Returns from this lambda only; the loop goes on with the next way.
                return;
            }
            ASSERT_TRUE(uitest::SpinUntil([&] {
                // The stub executable from SmallGameRelease must be installed and the game button
                // enabled before the road counts as done.
                return fs::exists(game / "VOSK.exe") && form.gameButton->IsEnabled();
            })) << "state "
                << LauncherData::Instance().GetRunStatus().stateType << ", button " << form.gameButton->TextId();
            EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
            // Exactly one install telemetry post; the empty second string matches any body.
            EXPECT_TRUE(uitest::SpinUntil([&] { return servers.TelemetryCount("\"action\":\"install\"", "") == 1; }));
            EXPECT_EQ(servers.TelemetryCount("\"action_id\":\"14\"", ""), 1);
        });
    }
}

}  // namespace
