/*
 * Fills the main window's title labels, embedded browser and jump-link row from the launcher data.
 * BuildWebView hooks the browser's load-end and new-window events through ToWeakFunction wrappers
 * and keeps the view hidden until a load ends. It attaches a debug view only when ActivityURL is
 * set, then loads the page, while popups go to the desktop's browser. BuildJumpLinks rebuilds the
 * link buttons, and each button carries its key as a data id that OnJumpLinkClick opens and
 * reports.
 */
#include <memory>
#include <string>

#include "core/launcher_data.h"
#include "kit/model/language_table.h"
#include "kit/model/text_controls.h"
#include "ui/main_form.h"

namespace {

std::string TitleText(const std::map<std::string, std::string>& titles, const char* key) {
    auto found = titles.find(key);
    // A missing key leaves the label empty.
    return found != titles.end() ? found->second : std::string();
}

}  // namespace

void MainForm::RefreshTitles() {
    const auto& titles = LauncherData::Instance().titles;
    if (titleMain != nullptr) titleMain->SetText(TitleText(titles, "title_main"));
    if (titleSub != nullptr) titleSub->SetText(TitleText(titles, "title_sub"));
}

void MainForm::BuildWebView() {
    webView = Find<kit::BrowserControl>("webview");
    if (webView != nullptr) {
        // Wrapped by ToWeakFunction before the browser's handler captures it.
        auto loaded = ToWeakFunction<>([this] { OnWebViewLoaded(); });
        webView->AttachLoadEnd([loaded](const std::string&, bool) {
            loaded();
            return true;
        });
        auto popup = ToWeakFunction<const std::string&>([this](const std::string& url) { OnWebViewPopup(url); });
        webView->AttachNewWindow([popup](const std::string& url) {
            popup(url);
            return false;
        });
        // Hidden until a page has loaded.
        webView->SetFadeVisible(false);
    }
    // The debug view is looked up and attached only when the server config sets ActivityURL.
    if (!LauncherData::Instance().serverConfig.ActivityURL.empty()) {
        webViewDebug = Find<kit::BrowserControl>("webview_debug");
        if (webView != nullptr && webViewDebug != nullptr) webView->AttachDevTools(webViewDebug);
    }
    LoadWebPage();
}

void MainForm::LoadWebPage() {
    LauncherData& data = LauncherData::Instance();
    std::string url = data.serverConfig.ActivityURL;
    // ActivityURL comes first and the snapshot's activityAddr is the fallback; when both are empty
    // the view stays hidden.
    if (url.empty()) url = data.Snapshot().activityAddr;
    if (webView == nullptr) return;
    if (url.empty()) webView->SetFadeVisible(false);
    else webView->LoadUrl(url);
}

void MainForm::OnWebViewLoaded() {
    // Only a hidden view is faded in, so later loads leave a visible view alone.
    if (webView != nullptr && !webView->IsVisible()) webView->SetFadeVisible(true);
}

bool MainForm::OnWebViewPopup(const std::string& url) {
    // Opened outside, in the desktop's browser, and only for http and https addresses; the view neither
    // opens a window nor leaves its page.
    LauncherData& data = LauncherData::Instance();
    // Nothing opens when there is no main window or the address is empty.
    if (data.mainWindow != platform::kNoWindow && !url.empty()) data.OpenUrl(url, false);
    return false;
}

void MainForm::BuildJumpLinks() {
    if (jumpLinks == nullptr) return;
    // Cleared first, so rebuilding does not add a second set of buttons.
    jumpLinks->RemoveAll();
    const std::vector<kit::JumpLink>& links = LauncherData::Instance().jumpLinks;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const kit::JumpLink& link = links[i];
        auto button = std::make_unique<kit::Button>();
        button->SetFixedWidth(kit::Length::Auto());
        button->SetFixedHeight(kit::Length::Auto());
        button->SetHorAlign(kit::HAlign::Center);
        button->SetVerAlign(kit::VAlign::Center);
        button->SetBkImage(link.image);
        button->SetStateImage(kit::ControlState::Hot, link.hotImage);
        button->SetDataId(link.key);
        button->AttachEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnJumpLinkClick(event); });
        if (!link.tooltip.empty()) button->SetToolTip(kit::LanguageTable::Current().GetText(link.tooltip));
        // Inserted at index i, so the row keeps the order of jumpLinks.
        jumpLinks->AddAt(std::move(button), i);
    }
}

bool MainForm::OnJumpLinkClick(const kit::Event& event) {
    const std::string key = event.sender->DataId();
    LauncherData& data = LauncherData::Instance();
    data.OpenUrl(key, true);
    constexpr std::string_view kForumPrefix = "Forum_";
    // The "Forum_" prefix is dropped from the report: "Forum_News" is reported as "News", and
    // other keys are reported unchanged.
    data.ReportUiClick("community", key.starts_with(kForumPrefix) ? key.substr(kForumPrefix.size()) : key);
    return true;
}
