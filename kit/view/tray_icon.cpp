/*
 * Shows a desktop tray icon through QSystemTrayIcon, with the icon, its restyled context menu and
 * the double-click handler held in one Impl per TrayIcon. A process-wide set records the icons
 * Show has put up. Hide and the destructor remove them, and AnyShown and IsShown read the set.
 * Menu actions and the double-click run their stored handlers when Qt signals them.
 */
#include "kit/view/tray_icon.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>
#include <QSystemTrayIcon>

#include <set>

#include "kit/model/skin.h"
#include "kit/view/image_cache.h"
#include "kit/view/qt_access.h"

namespace kit {
namespace {

// Addresses of the icons shown now. Only Show adds to it, and the destructor removes its own, so
// no address outlives its icon.
std::set<const TrayIcon*>& ShownIcons() {
    static std::set<const TrayIcon*> shown;
    return shown;
}

// The stock style lays a right-to-left menu's entries out mirrored but writes their texts from the left: they
// are written in the entry's own direction here.
class DirectedMenuStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Only menu entries take the option's direction. Every other control is drawn as the stock
        // style draws it.
        if (element == CE_MenuItem && option != nullptr && painter != nullptr) painter->setLayoutDirection(option->direction);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

// menuStyle is declared before menu, so it is destroyed after it: the menu uses the style until
// its end.
struct TrayIcon::Impl {
    QSystemTrayIcon icon;
    DirectedMenuStyle menuStyle;
    QMenu menu;
    std::function<void()> onDoubleClick;
};

QSystemTrayIcon* SystemTrayIconOf(const TrayIcon& tray) { return &tray.impl_->icon; }

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {
    impl_->menu.setStyle(&impl_->menuStyle);
    impl_->icon.setContextMenu(&impl_->menu);
    // The menu is the connection's context, so the connection ends with the menu and the captured
    // Impl pointer is not called through afterwards.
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
    // A missing file and bytes that are not a PNG both give a null image, and the current icon
    // stays.
    const QImage image = bytes ? DecodeSkinPng(*bytes) : QImage();
    if (image.isNull()) return false;
    impl_->icon.setIcon(QIcon(QPixmap::fromImage(image)));
    return true;
}

void TrayIcon::SetToolTip(const std::string& text) { impl_->icon.setToolTip(QString::fromStdString(text)); }

void TrayIcon::SetMenu(std::vector<MenuItem> items) {
    // The old actions belong to the menu and are deleted here, along with their handlers.
    impl_->menu.clear();
    // The items are in the UI language: they run in its direction.
    const Skin* skin = Skin::Current();
    impl_->menu.setLayoutDirection(skin != nullptr && skin->RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    for (MenuItem& item : items) {
        QAction* action = impl_->menu.addAction(QString::fromStdString(item.text));
        // Each handler is moved into its connection, which leaves `items` empty of actions. An
        // empty handler does nothing when triggered.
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

// Both must hold: this object's Show put it up, and Qt reports it visible.
bool TrayIcon::IsShown() const { return ShownIcons().count(this) != 0 && impl_->icon.isVisible(); }

}  // namespace kit
