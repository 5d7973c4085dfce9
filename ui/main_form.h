#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "kit/view/browser_control.h"
#include "kit/view/form.h"
#include "kit/view/tray_icon.h"
#include "platform/window_directory.h"

namespace MainComponents {

class HoverHint;

// Stands where the web view would be when the browser runtime did not start: keeps the skin's layout.
class CefDummyControl : public kit::CustomControl {
public:
    CefDummyControl() : CustomControl("CefControl") {}
};

}  // namespace MainComponents

// The launcher's main window (class "Launcher", main/skin.xml): binds its skin, hosts the status pages,
// the web view and the tray icon, and receives every launcher window message. The operations are spread
// over the files named after their feature (game_button, asset_pages, predlc_pages, main_close,
// web_view, carousel, news_tabs, hover_hint, setting_pages); construction, building and the message
// table live in main_form.cpp. Everything runs on the UI thread.
class MainForm : public kit::Form {
public:
    MainForm();
    ~MainForm() override;

    std::string WindowClassName() const override;
    std::string SkinFolder() const override;
    std::string SkinFileName() const override;
    std::string TitleTextId() const override;
    std::unique_ptr<kit::Control> CreateCustomControl(std::string_view element) override;
    void BuildWindow() override;
    bool HandleWindowMessage(const platform::WindowMessage& message, std::uint64_t& result) override;
    // The window's own close (MSG_EXIT): tears the window down and ends the UI loop; never consumed.
    bool OnCloseMessage(int result) override;
    bool OnSystemCommand(kit::SystemCommand command) override;
    bool OnMouseMoveMessage(kit::Point clientPoint) override;
    // Every click in the window, bubbled to the root; returns true.
    bool OnRootClick(const kit::Event& event);

    // Messages of the main window (main_form.cpp).
    void OnShowWindow(std::uint64_t wParam, std::uint64_t lParam);  // MSG_SHOW_WINDOW
    void OnHideToTray();                                            // MSG_HIDE_TO_TRAY
    void OnExit();                                                  // MSG_EXIT
    void OnRefreshTexts();                                          // MSG_REFRESH_TEXTS

    // Game button and asset pages (game_button.cpp, asset_pages.cpp).
    void BuildAssetTabs();
    void ClearAssetTabs();  // tear-down: Uninit of every page, then the pages removed
    bool OnGameButton(const kit::Event& event);
    void RefreshGameButton();
    void ShowCheckProgress(std::uint64_t wParam, std::uint64_t lParam);
    void ShowAssetDownloadSpeed(std::uint64_t wParam, std::uint64_t lParam);
    void ShowAssetDownloadProgress(std::uint64_t wParam, std::uint64_t lParam);
    void ShowAssetDownloadPaused(std::uint64_t lParam);

    // Closing, tray and the shutdown choice (main_close.cpp).
    bool OnCloseButton(const kit::Event& event);
    void OnCloseRequest();
    void ChooseShutdownAction();
    void OnShutdownOptionChosen(int index);
    void BuildTrayIcon();
    void OnTrayNotify(std::uint64_t wParam, std::uint64_t lParam);

    // Pre-download pages (predlc_pages.cpp).
    void BuildPreDlcTabs();
    void ClearPreDlcTabs();  // tear-down: Uninit of every page, then the pages removed
    void OnPreDlcPage(std::uint64_t wParam, std::uint64_t lParam);
    void OnPreDlcTick();
    void ShowPreDlcDownloadSpeed(std::uint64_t wParam, std::uint64_t lParam);
    void ShowPreDlcDownloadProgress(std::uint64_t wParam, std::uint64_t lParam);
    void ShowPreDlcDownloadPaused(std::uint64_t lParam);
    void AnswerGamePreDlcQuery();
    void AnswerGameProgressQuery();
    void AnswerGameSpeedQuery();

    // Titles, web view, links, carousel, news, hover hint, settings (web_view.cpp, carousel.cpp,
    // news_tabs.cpp, hover_hint.cpp, setting_pages.cpp).
    void RefreshTitles();
    void BuildWebView();
    void LoadWebPage();
    void BuildJumpLinks();
    void BuildCarousel();
    void FillCarousel();
    void ClearCarousel();  // tear-down
    void BuildNewsTabs();
    void FillNewsTabs();
    void ClearNewsTabs();  // tear-down
    void OnPopupDone(std::uint64_t wParam, std::uint64_t lParam);
    void RefreshSettingPages();

    // Controls of the window (the kit owns them); each is null when the skin lacks it.
    kit::Label* textVersion = nullptr;
    kit::Button* closeButton = nullptr;
    kit::Label* titleMain = nullptr;
    kit::Label* titleSub = nullptr;
    kit::ListBox* scrollPages = nullptr;
    kit::ListBox* dotList = nullptr;
    kit::Button* scrollLeft = nullptr;
    kit::Button* scrollRight = nullptr;
    int carouselIndex = -1;
    std::atomic<int> carouselSkip{-1};  // also written by the worker's carousel tick
    kit::ListBox* tabLabels = nullptr;
    kit::TabBox* tabPages = nullptr;
    kit::TabBox* tabAssets = nullptr;
    kit::Button* gameButton = nullptr;
    std::string savedGameButtonTextId;  // the game button's text id while it shows "STRING_DLC_PAUSED"
    kit::Box* posterFrame = nullptr;
    kit::BrowserControl* webView = nullptr;       // null when the browser runtime did not start
    kit::BrowserControl* webViewDebug = nullptr;  // likewise
    kit::TabBox* tabPreDlc = nullptr;
    kit::Box* jumpLinks = nullptr;
    std::unique_ptr<MainComponents::HoverHint> hoverHint;
    std::unique_ptr<kit::TrayIcon> trayIcon;

private:
    bool HandleLauncherMessage(const platform::WindowMessage& message);
    void HandleDownloadMessage(const platform::WindowMessage& message);
    // MSG_GAME_WINDOW and the game's queries, taken only from the game folder's client; false: dropped.
    bool HandleGameClientMessage(const platform::WindowMessage& message);
};
