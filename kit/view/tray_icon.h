#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace kit {

// The tray icon: an image from the skin, a tool tip, a menu of items and a double-click action. All on the
// UI thread.
class TrayIcon {
public:
    struct MenuItem {
        std::string text;
        std::function<void()> action;
    };

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the desktop has a tray to show icons in.
    static bool IsAvailable();
    // Whether any tray icon of this process is shown in a tray.
    static bool AnyShown();

    // The icon's image: an image file relative to the theme folder of the current skin ("main/x.png").
    bool SetIconFromSkin(const std::string& themeRelativePath);
    void SetToolTip(const std::string& text);
    // Replaces the menu, laid out in the direction of the UI language; the items' actions run on the UI thread.
    void SetMenu(std::vector<MenuItem> items);
    std::vector<std::string> MenuTexts() const;
    void SetDoubleClickHandler(std::function<void()> handler);
    // Opens the menu at the mouse cursor, as a right-click on the icon does; nothing when it has no items.
    void ShowMenuAtCursor();
    // Shows the icon in the tray; false when there is no tray.
    bool Show();
    void Hide();
    bool IsShown() const;

private:
    friend QSystemTrayIcon* SystemTrayIconOf(const TrayIcon& tray);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
