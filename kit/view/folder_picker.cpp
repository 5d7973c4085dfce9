#include "kit/view/folder_picker.h"

#include <QFileDialog>
#include <QTimer>

#include <memory>

#include "kit/base/thread_manager.h"
#include "kit/view/qt_access.h"

namespace kit {

bool PickFolder(Form* owner, const std::string& title, const std::string& startFolder, FolderResultCallback onResult) {
    FormWidget* parent = owner != nullptr ? WidgetOf(*owner) : nullptr;
    if (parent == nullptr) return false;
    // Not a child of the owner's widget: disabling the owner must not disable the chooser.
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title), QString::fromStdString(startFolder));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    platform::WindowHandle ownerHandle = owner->Handle();
    auto callback = std::make_shared<FolderResultCallback>(std::move(onResult));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, ownerHandle, callback](int code) {
        std::string path;
        if (code == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) path = dialog->selectedFiles().front().toStdString();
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
