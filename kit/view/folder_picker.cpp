#include "kit/view/folder_picker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <memory>

#include "kit/base/thread_manager.h"
#include "kit/model/skin.h"
#include "kit/view/form_widget.h"
#include "kit/view/qt_access.h"
#include "kit/view/ui_application.h"

namespace kit {
namespace {

// The start folder itself when it exists, else its nearest existing ancestor: the chooser then opens inside
// a real folder with nothing typed in, so it can be chosen at once. A folder still to be made (the default
// install folder) would be typed in as a name the chooser cannot choose.
QString NearestExistingFolder(const std::string& startFolder) {
    QString folder = QDir::cleanPath(QString::fromStdString(startFolder));
    if (folder.isEmpty()) return QDir::homePath();
    while (!QFileInfo(folder).isDir()) {
        QString parent = QFileInfo(folder).path();
        if (parent == folder) return QDir::homePath();
        folder = parent;
    }
    return folder;
}

// The columns of the chooser's detail view.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The word for a folder in the Type column as Qt translates it: under the icon provider's words where the
// translation has them (German), else the chooser's own (most others), else English.
QString FolderTypeText() {
    const QString english = QStringLiteral("Folder");
    QString text = QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    if (text != english) return text;
    return QCoreApplication::translate("QFileDialog", "Folder");
}

// The stock model writes its dates in the system's locale (an English month under a C locale, turned about
// in a right-to-left chooser) and its folder type in words Qt seldom translates: both in the UI language.
class LocalizedRows final : public QIdentityProxyModel {
public:
    LocalizedRows(const QLocale& locale, QObject* parent)
        : QIdentityProxyModel(parent), locale_(locale), folderType_(FolderTypeText()) {}

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn) return locale_.toString(files->lastModified(source), QLocale::ShortFormat);
        if (index.column() == kTypeColumn && files->isDir(source)) return folderType_;
        return QIdentityProxyModel::data(index, role);
    }

private:
    QLocale locale_;
    QString folderType_;
};

// The detail view's columns take the width of their longest text, header included, as rows come and go.
void FitColumnsToTexts(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) return;
    for (int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
        view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

// Modal to its owner's window and to the windows under that one (transient for it, as the owner's dialog
// is), and gone with the owner: no input reaches them while it is open, and it cannot outlive them.
void HoldOwner(QFileDialog& dialog, FormWidget& owner) {
    dialog.setWindowModality(Qt::WindowModal);
    dialog.winId();
    owner.winId();
    if (dialog.windowHandle() != nullptr) dialog.windowHandle()->setTransientParent(owner.windowHandle());
    QObject::connect(&owner, &QObject::destroyed, &dialog, &QDialog::reject);
}

}  // namespace

bool PickFolder(Form* owner, const std::string& title, const std::string& startFolder, FolderResultCallback onResult) {
    FormWidget* parent = owner != nullptr ? WidgetOf(*owner) : nullptr;
    if (parent == nullptr || owner->Window() == nullptr) return false;
    const Skin& skin = owner->Window()->GetSkin();
    // Before the chooser is built: its texts are translated as it builds them.
    UseQtTranslations(skin.LanguageCode());
    // Not a child of the owner's widget: disabling the owner must not disable the chooser.
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title), NearestExistingFolder(startFolder));
    dialog->setLayoutDirection(skin.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const std::string& code = skin.LanguageCode();
    const QLocale locale = code.empty() ? QLocale() : QLocale(QString::fromStdString(code));
    dialog->setLocale(locale);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new LocalizedRows(locale, dialog));
    FitColumnsToTexts(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowIcon(parent->windowIcon());
    HoldOwner(*dialog, *parent);
    platform::WindowHandle ownerHandle = owner->Handle();
    auto callback = std::make_shared<FolderResultCallback>(std::move(onResult));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, ownerHandle, callback](int code) {
        std::string path;
        if (code == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().front().toStdString();
        int ok = path.empty() ? 0 : 1;
        if (Form* form = Form::FromHandle(ownerHandle)) form->BringToFront();
        if (!*callback) return;
        auto run = [callback, ok, path] { (*callback)(ok, ok ? path : std::string()); };
        if (!ThreadManager::PostTask(kThreadUi, run)) QTimer::singleShot(0, run);
    });
    dialog->open();
    return true;
}

}  // namespace kit
