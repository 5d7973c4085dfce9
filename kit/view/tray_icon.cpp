#include "kit/view/tray_icon.h"

#include <QAction>
#include <QByteArray>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <set>

#include "kit/model/skin.h"
#include "kit/view/qt_access.h"

namespace kit {
namespace {

std::set<const TrayIcon*>& ShownIcons() {
    static std::set<const TrayIcon*> shown;
    return shown;
}

}  // namespace

struct TrayIcon::Impl {
    QSystemTrayIcon icon;
    QMenu menu;
    std::function<void()> onDoubleClick;
};

QSystemTrayIcon* SystemTrayIconOf(const TrayIcon& tray) { return &tray.impl_->icon; }

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {
    impl_->icon.setContextMenu(&impl_->menu);
    QObject::connect(&impl_->icon, &QSystemTrayIcon::activated, &impl_->menu,
                     [impl = impl_.get()](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick && impl->onDoubleClick) impl->onDoubleClick();
                     });
}

TrayIcon::~TrayIcon() {
    ShownIcons().erase(this);
    impl_->icon.hide();
}

bool TrayIcon::IsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TrayIcon::AnyShown() { return !ShownIcons().empty(); }

bool TrayIcon::SetIconFromSkin(const std::string& themeRelativePath) {
    const Skin* skin = Skin::Current();
    if (skin == nullptr) return false;
    auto bytes = skin->ReadThemeFile(themeRelativePath);
    QPixmap pixmap;
    if (!bytes || !pixmap.loadFromData(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())))) return false;
    impl_->icon.setIcon(QIcon(pixmap));
    return true;
}

void TrayIcon::SetToolTip(const std::string& text) { impl_->icon.setToolTip(QString::fromStdString(text)); }

void TrayIcon::SetMenu(std::vector<MenuItem> items) {
    impl_->menu.clear();
    // The items are in the UI language: they run in its direction.
    const Skin* skin = Skin::Current();
    impl_->menu.setLayoutDirection(skin != nullptr && skin->RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    for (MenuItem& item : items) {
        QAction* action = impl_->menu.addAction(QString::fromStdString(item.text));
        QObject::connect(action, &QAction::triggered, &impl_->menu, [action = std::move(item.action)] {
            if (action) action();
        });
    }
}

std::vector<std::string> TrayIcon::MenuTexts() const {
    std::vector<std::string> texts;
    for (QAction* action : impl_->menu.actions()) texts.push_back(action->text().toStdString());
    return texts;
}

void TrayIcon::SetDoubleClickHandler(std::function<void()> handler) { impl_->onDoubleClick = std::move(handler); }

void TrayIcon::ShowMenuAtCursor() {
    if (!impl_->menu.isEmpty()) impl_->menu.popup(QCursor::pos());
}

bool TrayIcon::Show() {
    if (!IsAvailable()) return false;
    impl_->icon.show();
    ShownIcons().insert(this);
    return true;
}

void TrayIcon::Hide() {
    impl_->icon.hide();
    ShownIcons().erase(this);
}

bool TrayIcon::IsShown() const { return ShownIcons().count(this) != 0 && impl_->icon.isVisible(); }

}  // namespace kit
