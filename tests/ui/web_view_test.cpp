// The main window's web view with the browser runtime running (a "cef" folder beside the launcher): the
// activity page shown once loaded, new windows opened outside for http and https only, developer tools
// with the service setting, and the page loaded again when the content is announced.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QPainter>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/view/browser_control.h"
#include "kit/view/browser_view.h"
#include "kit/view/ui_application.h"
#include "tests/support/wait.h"
#include "tests/ui/settings_fixture.h"

namespace {

namespace fs = std::filesystem;

// The activity page: its links to other windows are followed as soon as it has loaded.
const char* kPage = R"html(<html><body style="margin:0;background:#2060a0">
<div style="font:28px sans-serif;color:#fff;padding:20px">Ember festival</div>
<a id="local" href="file:///etc/hostname" target="_blank">local file</a>
<a id="script" href="javascript:void(0)" target="_blank">script</a>
<a id="news" href="https://varneth.example/news" target="_blank">Read the news</a>
<script>window.onload = function() {
  document.getElementById('local').click();
  document.getElementById('script').click();
  window.open('file:///etc/passwd', '_blank');
  document.getElementById('news').click();
};</script>
</body></html>)html";

// The page on a loopback server that counts its loads.
class PageServer {
public:
    PageServer() {
        server_.Get("/activity", [this](const httplib::Request&, httplib::Response& response) {
            ++loads_;
            response.set_content(kPage, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        EXPECT_TRUE(test::WaitFor([this] { return server_.is_running(); })) << "the page server did not start";
    }
    ~PageServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/activity"; }
    int Loads() const { return loads_.load(); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::atomic<int> loads_{0};
    std::thread thread_;
};

// The engine module's view of a browser control.
QWebEngineView* WebViewOf(kit::Control& control) { return qobject_cast<QWebEngineView*>(kit::BrowserViewOf(control)); }

// The Qt application and the browser runtime, started before the launcher's UI thread as the launcher
// starts them.
void StartBrowserRuntime(const uitest::LauncherUi& launcher) {
    uitest::MachineFolder();
    static char name[] = "test_ui_web_view";
    static char* argv[] = {name, nullptr};
    if (!kit::IsUiStarted()) kit::StartUi(1, argv);
    fs::create_directories(launcher.Folder() / "cef");
    ASSERT_TRUE(kit::BrowserRuntime::Start(launcher.Folder()));
}

bool HasWhiteIn(const QImage& picture, const QRect& area) {
    for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) {
            if (picture.pixelColor(x, y).lightness() > 230) return true;
        }
    }
    return false;
}

// Where the page in the view is, asked of the page itself after everything it ran so far.
std::string PageLocation(QWebEngineView& view) {
    std::string location;
    bool answered = false;
    view.page()->runJavaScript("location.href", [&](const QVariant& result) {
        location = result.toString().toStdString();
        answered = true;
    });
    EXPECT_TRUE(uitest::SpinUntil([&] { return answered; })) << "the page did not answer";
    return location;
}

// The main window with the page drawn into the web view's place.
QImage PictureWithPage(const MainForm& main, const kit::BrowserControl& web) {
    QWebEngineView* view = WebViewOf(const_cast<kit::BrowserControl&>(web));
    QImage page;
    // Painted in full: the background, and the title's white letters on it.
    uitest::SpinUntil([&] {
        page = view->grab().toImage();
        return !page.isNull() && page.pixelColor(page.width() / 2, page.height() - 10) == QColor(0x20, 0x60, 0xa0) &&
               HasWhiteIn(page, QRect(20, 20, 260, 40));
    });
    QImage picture = uitest::Grab(main);
    QPainter painter(&picture);
    painter.drawImage(view->mapTo(view->window(), QPoint(0, 0)), page);
    // The developer tools, where the page has them.
    if (main.webViewDebug != nullptr) {
        QWebEngineView* tools = WebViewOf(*main.webViewDebug);
        if (tools != nullptr) painter.drawImage(tools->mapTo(tools->window(), QPoint(0, 0)), tools->grab().toImage());
    }
    return picture;
}

TEST(MainWebView, ActivityUrlShowsItsPageWithDeveloperToolsAndOpensNewWindowsOutside) {
    PageServer page;
    uitest::LauncherUi launcher;
    settingstest::TelemetryRecorder servers(launcher, "\"ActivityURL\" : \"" + page.Url() + "\"");
    settingstest::UrlRecorder opened(launcher);
    StartBrowserRuntime(launcher);
    launcher.Run([&](MainForm& main) {
        ASSERT_NE(main.webView, nullptr);
        ASSERT_NE(main.webViewDebug, nullptr);
        ASSERT_TRUE(uitest::SpinUntil([&] { return main.webView->IsVisible(); }));
        EXPECT_EQ(page.Loads(), 1);
        QWebEngineView* view = WebViewOf(*main.webView);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->page()->devToolsPage(), WebViewOf(*main.webViewDebug)->page());

        // Only the https address reaches the desktop's browser; the view keeps its page. The news link is the
        // page's last request: once its opener has run and every opener has ended, the others were decided.
        EXPECT_TRUE(opened.WaitFor("https://varneth.example/news\n")) << opened.Opened();
        EXPECT_TRUE(opened.WaitForOpenersToEnd());
        EXPECT_EQ(opened.Opened(), "https://varneth.example/news\n");
        EXPECT_EQ(PageLocation(*view), page.Url());
        EXPECT_EQ(main.webView->Url(), page.Url());
        const QImage picture = PictureWithPage(main, *main.webView);
        uitest::SaveScreenshot(picture, "main_activity_page");

        LauncherData::Instance().SendToMainWindow(MSG_CONTENT_READY, 0, 0);
        EXPECT_TRUE(uitest::SpinUntil([&] { return page.Loads() == 2; }));
    });
}

TEST(MainWebView, TheDirectoryServersAddressLoadsWhenTheContentIsAnnounced) {
    PageServer page;
    uitest::LauncherUi launcher;
    settingstest::TelemetryRecorder servers(launcher);
    StartBrowserRuntime(launcher);
    launcher.Run([&](MainForm& main) {
        ASSERT_NE(main.webView, nullptr);
        // No developer tools without the service setting.
        EXPECT_EQ(main.webViewDebug, nullptr);
        EXPECT_FALSE(main.webView->IsVisible());
        LauncherData::Instance().SetActivityAddr(page.Url());
        LauncherData::Instance().SendToMainWindow(MSG_CONTENT_READY, 0, 0);
        ASSERT_TRUE(uitest::SpinUntil([&] { return main.webView->IsVisible(); }));
        EXPECT_GE(page.Loads(), 1);
        uitest::SaveScreenshot(PictureWithPage(main, *main.webView), "main_activity_from_gate");
    });
}

}  // namespace
