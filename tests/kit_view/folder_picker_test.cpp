// The folder picker run by the kit's modal runner: modal over its owner, its result posted to the UI thread
// after it has closed: (1, folder) when one was chosen, (0, "") when cancelled.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <utime.h>

#include "kit/base/thread_manager.h"
#include "kit/view/folder_picker.h"
#include "kit/view/qt_access.h"
#include "tests/kit_view/view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using test::GalleryForm;

struct PickResult {
    int calls = 0;
    int ok = -1;
    std::string path;
    bool pickerGone = false;
    int thread = -1;
};

QFileDialog* OpenPicker() {
    QFileDialog* dialog = nullptr;
    test::SpinUntil([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
    });
    return dialog;
}

kit::FolderResultCallback Record(PickResult& result) {
    return [&result](int ok, const std::string& path) {
        ++result.calls;
        result.ok = ok;
        result.path = path;
        result.pickerGone = QApplication::activeModalWidget() == nullptr;
        result.thread = kit::ThreadManager::CurrentThreadId();
    };
}

TEST(KitViewFolderPicker, ChosenFolderAndCancelArePostedAfterThePickerClosed) {
    test::TempDir folder;
    std::filesystem::create_directories(folder.Path() / "Games");
    test::RunOnUiThread([&] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("SetupPathForm", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->Show();

        PickResult chosen;
        ASSERT_TRUE(kit::PickFolder(owner, "Choose", folder.Path().string(), Record(chosen)));
        QFileDialog* dialog = OpenPicker();
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString((folder.Path() / "Games").string()));
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(test::SpinUntil([&] { return chosen.calls == 1; }));
        EXPECT_EQ(chosen.ok, 1);
        EXPECT_EQ(chosen.path, (folder.Path() / "Games").string());
        EXPECT_TRUE(chosen.pickerGone);
        EXPECT_EQ(chosen.thread, kit::kThreadUi);

        PickResult cancelled;
        ASSERT_TRUE(kit::PickFolder(owner, "Choose", folder.Path().string(), Record(cancelled)));
        dialog = OpenPicker();
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
        ASSERT_TRUE(test::SpinUntil([&] { return cancelled.calls == 1; }));
        EXPECT_EQ(cancelled.ok, 0);
        EXPECT_EQ(cancelled.path, "");

        EXPECT_FALSE(kit::PickFolder(nullptr, "Choose", folder.Path().string(), Record(cancelled)));
        delete owner;
    });
}

// Clicks that the window system brings to the picker's owner and to the window the owner is a dialog of go
// nowhere while it is open; when its owner goes, the picker goes with it, cancelled.
TEST(KitViewFolderPicker, HoldsItsOwnerAndTheWindowsUnderItAndGoesWithItsOwner) {
    test::TempDir folder;
    test::RunOnUiThread([&] {
        test::ViewSkin skin;
        auto* main = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(main->Create());
        main->Show();
        auto* owner = new GalleryForm("Dialog", "dialog.xml");
        ASSERT_TRUE(owner->Create(main));
        owner->Show();
        int mainClicks = 0, ownerClicks = 0;
        auto count = [](int& clicks) {
            return [&clicks](const kit::Event&) {
                ++clicks;
                return true;
            };
        };
        main->FindControl("btn_plain")->AttachEvent(kit::EventType::Click, count(mainClicks));
        owner->FindControl("btn_yes")->AttachEvent(kit::EventType::Click, count(ownerClicks));
        auto clickAt = [](kit::Form& form, const char* name) {
            const kit::Rect& r = form.FindControl(name)->GetRect();
            const QPoint at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) + kit::WidgetOf(form)->PanelOffset();
            QTest::mouseClick(kit::WidgetOf(form)->windowHandle(), Qt::LeftButton, {}, at);
        };
        clickAt(*owner, "btn_yes");
        ASSERT_EQ(ownerClicks, 1) << "the click reaches a window nothing holds";

        PickResult result;
        ASSERT_TRUE(kit::PickFolder(owner, "Choose", folder.Path().string(), Record(result)));
        ASSERT_NE(OpenPicker(), nullptr);
        clickAt(*owner, "btn_yes");
        clickAt(*main, "btn_plain");
        EXPECT_EQ(ownerClicks, 1);
        EXPECT_EQ(mainClicks, 0);

        delete owner;
        // The owner's window goes on the loop's next turn, as the launcher's loop deletes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(test::SpinUntil([&] { return result.calls == 1; }));
        EXPECT_EQ(result.ok, 0);
        EXPECT_TRUE(result.pickerGone);
        delete main;
    });
}

// A start folder still to be made (the default install folder, or deeper) opens the picker in its nearest
// existing ancestor, with Choose enabled: Return at once chooses that folder.
TEST(KitViewFolderPicker, AFolderNotMadeYetOpensOnItsNearestExistingFolderReadyToChoose) {
    test::TempDir folder;
    std::filesystem::create_directories(folder.Path() / "Games");
    const std::string games = (folder.Path() / "Games").string();
    struct Case {
        std::string start;
        std::string opensOn;
    };
    const Case cases[] = {
        {games + "/Varneth Game", games},
        {games + "/Not/Made/Yet", games},
        {games, games},
    };
    test::RunOnUiThread([&] {
        test::ViewSkin skin;
        auto* owner = new GalleryForm("SetupPathForm", "skin.xml");
        ASSERT_TRUE(owner->Create());
        owner->Show();
        for (const Case& c : cases) {
            PickResult chosen;
            ASSERT_TRUE(kit::PickFolder(owner, "Choose", c.start, Record(chosen)));
            QFileDialog* dialog = OpenPicker();
            ASSERT_NE(dialog, nullptr) << c.start;
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), c.opensOn) << c.start;
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            QPushButton* choose = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(choose, nullptr);
            EXPECT_TRUE(choose->isEnabled()) << c.start;
            QTest::keyClick(dialog, Qt::Key_Return);
            ASSERT_TRUE(test::SpinUntil([&] { return chosen.calls == 1; })) << c.start << ": Return chose nothing";
            EXPECT_EQ(chosen.ok, 1);
            EXPECT_EQ(chosen.path, c.opensOn);
        }
        delete owner;
    });
}

// The stock picker speaks the UI language where Qt translates it (its buttons and labels), right to left for
// Arabic, and stays English where Qt has no translation; the launcher's own windows keep their direction. The
// cases run one after another, so each also shows the picker following a change of language.
TEST(KitViewFolderPicker, SpeaksTheUiLanguageWhereQtTranslatesIt) {
    struct Case {
        const char* language;
        const char* choose;
        const char* cancel;
        const char* folderLabel;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {"de", "&Auswählen", "Abbrechen", "Verzeichnis:", Qt::LeftToRight},
        {"ar", "ا&ختر", "ألغِ", "الدّليل:", Qt::RightToLeft},
        {"vi", "&Choose", "Cancel", "Directory:", Qt::LeftToRight},
        {"en", "&Choose", "Cancel", "Directory:", Qt::LeftToRight},
    };
    test::TempDir folder;
    test::RunOnUiThread([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.language);
            test::ViewSkin skin(c.language);
            auto* owner = new GalleryForm("SetupPathForm", "skin.xml");
            ASSERT_TRUE(owner->Create());
            owner->Show();
            PickResult cancelled;
            ASSERT_TRUE(kit::PickFolder(owner, "Choose", folder.Path().string(), Record(cancelled)));
            QFileDialog* dialog = OpenPicker();
            ASSERT_NE(dialog, nullptr);
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            auto* folderLabel = dialog->findChild<QLabel*>("fileNameLabel");
            ASSERT_TRUE(buttons != nullptr && folderLabel != nullptr);
            EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().toStdString(), c.choose);
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel);
            EXPECT_EQ(folderLabel->text().toStdString(), c.folderLabel);
            EXPECT_EQ(dialog->layoutDirection(), c.direction);
            EXPECT_EQ(folderLabel->layoutDirection(), c.direction);
            test::SavePng(dialog->grab().toImage(), std::string("folder_picker_") + c.language + ".png");
            EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
            EXPECT_EQ(kit::WidgetOf(*owner)->layoutDirection(), Qt::LeftToRight);
            dialog->reject();
            ASSERT_TRUE(test::SpinUntil([&] { return cancelled.calls == 1; }));
            delete owner;
        }
    });
}

// The chooser's rows in the UI language: a folder's Type in Qt's word for it and its date in Qt's locale data
// for the language (no English month under a C locale); every column as wide as its longest text, header
// included, so "Verzeichnis" or an Arabic date is never cut.
TEST(KitViewFolderPicker, RowsSpeakTheUiLanguageAndTheirColumnsFit) {
    struct Case {
        const char* language;
        const char* folderType;
        const char* date;
    };
    const Case cases[] = {
        {"de", "Verzeichnis", "05.03.26 14:07"},
        {"ar", "مجلّد", "٥\u200f/٣\u200f/٢٠٢٦ ٢:٠٧ م"},
        {"fr", "Dossier", "05/03/2026 14:07"},
        {"en", "Folder", "3/5/26 2:07 PM"},
    };
    test::TempDir folder;
    const std::filesystem::path games = folder.Path() / "Games";
    std::filesystem::create_directories(games);
    const QDateTime modified(QDate(2026, 3, 5), QTime(14, 7));
    const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    ASSERT_EQ(utime(games.c_str(), &times), 0);
    test::RunOnUiThread([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.language);
            test::ViewSkin skin(c.language);
            auto* owner = new GalleryForm("SetupPathForm", "skin.xml");
            ASSERT_TRUE(owner->Create());
            owner->Show();
            PickResult cancelled;
            ASSERT_TRUE(kit::PickFolder(owner, "Choose", folder.Path().string(), Record(cancelled)));
            QFileDialog* dialog = OpenPicker();
            ASSERT_NE(dialog, nullptr);
            auto* view = dialog->findChild<QTreeView*>("treeView");
            ASSERT_NE(view, nullptr);
            dialog->setViewMode(QFileDialog::Detail);
            QModelIndex row;
            ASSERT_TRUE(test::SpinUntil([&] {
                row = view->model()->rowCount(view->rootIndex()) > 0 ? view->model()->index(0, 0, view->rootIndex())
                                                                     : QModelIndex();
                return row.isValid() && row.data().toString() == "Games";
            }));
            auto text = [&](int column) { return row.siblingAtColumn(column).data().toString().toStdString(); };
            EXPECT_EQ(text(2), c.folderType);
            EXPECT_EQ(text(3), c.date);
            // What each column's texts need, the rows' and the header's.
            const QAbstractItemView& rows = *view;
            auto needs = [&](int column) {
                return std::max(rows.sizeHintForColumn(column), view->header()->sectionSizeHint(column));
            };
            auto fits = [&](int column) { return view->header()->sectionSize(column) >= needs(column); };
            EXPECT_TRUE(test::SpinUntil([&] { return fits(1) && fits(2) && fits(3); }))
                << "widths " << view->header()->sectionSize(2) << " " << view->header()->sectionSize(3)
                << ", the texts need " << needs(2) << " " << needs(3);
            test::SavePng(dialog->grab().toImage(), std::string("folder_picker_rows_") + c.language + ".png");
            dialog->reject();
            ASSERT_TRUE(test::SpinUntil([&] { return cancelled.calls == 1; }));
            delete owner;
        }
    });
}

}  // namespace
