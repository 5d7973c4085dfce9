#include "kit/view/folder_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include <memory>

#include "kit/base/thread_manager.h"
#include "kit/model/skin.h"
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
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowIcon(parent->windowIcon());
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
