// The browser control: a page from a loopback server shown in the web view, its load-end and new-window
// events and its developer-tools view; the placeholder when no "cef" folder lies beside the launcher.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "kit/view/browser_control.h"
#include "kit/view/browser_view.h"
#include "kit/view/qt_access.h"
#include "kit/view/ui_application.h"
#include "tests/kit_view/view_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using test::GalleryForm;

const char* kPage = R"(<html><body style="margin:0;background:#ff8000">
<div style="font:32px sans-serif;color:#fff;padding:20px">Activity page</div>
<script>window.onload = function() { window.open('https://example.invalid/popup', '_blank'); };</script>
</body></html>)";

// A loopback server for the page, stopped with the object.
class PageServer {
public:
    PageServer() {
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
        server_.Get("/clear", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body style=\"margin:0\"><div style=\"color:#fff\">Clear</div></body></html>",
                            "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        EXPECT_TRUE(test::WaitFor([this] { return server_.is_running(); })) << "the page server did not start";
    }
    ~PageServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A launcher folder with the runtime's folder beside it and a page to show; the engine's sandbox is off, as
// running as root needs.
struct WebStand {
    WebStand() {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        std::filesystem::create_directories(launcherDir.Path() / "cef");
    }
    test::TempDir launcherDir;
    PageServer server;
};

// The engine module's view of a browser control.
QWebEngineView* WebViewOf(kit::Control& control) { return qobject_cast<QWebEngineView*>(kit::BrowserViewOf(control)); }

TEST(KitViewWeb, WithoutCefFolderTheRuntimeStaysOffAndPlaceholdersKeepTheLayout) {
    test::TempDir launcherDir;
    test::RunOnUiThread([&] {
        EXPECT_FALSE(kit::BrowserRuntime::Start(launcherDir.Path()));
        EXPECT_FALSE(kit::BrowserRuntime::IsStarted());
        test::ViewSkin skin;
        auto* form = new GalleryForm("Web", "web.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        kit::Control* placeholder = form->FindControl("webview");
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(dynamic_cast<kit::BrowserControl*>(placeholder), nullptr);
        EXPECT_EQ(placeholder->GetRect(), (kit::Rect{10, 10, 390, 250}));
        QImage image = kit::RenderForm(*form);
        test::SavePng(image, "web_placeholder.png");
        EXPECT_EQ(image.pixelColor(200, 130), QColor(0x40, 0x40, 0x40));
        EXPECT_FALSE(std::filesystem::exists(launcherDir.Path() / "cef_temp"));
        delete form;
    });
}

TEST(KitViewWeb, ShowsALoopbackPageAndReportsLoadEndAndNewWindows) {
    WebStand stand;
    test::RunOnUiThread([&] {
        ASSERT_TRUE(kit::BrowserRuntime::Start(stand.launcherDir.Path()));
        EXPECT_TRUE(std::filesystem::is_directory(stand.launcherDir.Path() / "cef_temp"));
        test::ViewSkin skin;
        auto* form = new GalleryForm("Web", "web.xml");
        ASSERT_TRUE(form->Create());
        auto* web = form->Find<kit::BrowserControl>("webview");
        auto* debug = form->Find<kit::BrowserControl>("webview_debug");
        ASSERT_NE(web, nullptr);
        ASSERT_NE(debug, nullptr);
        std::vector<std::string> loaded;
        std::vector<std::string> popups;
        web->AttachLoadEnd([&](const std::string& url, bool ok) {
            if (ok) loaded.push_back(url);
            return true;
        });
        web->AttachNewWindow([&](const std::string& url) {
            popups.push_back(url);
            return false;
        });
        web->AttachDevTools(debug);
        web->LoadUrl(stand.server.Url());
        form->Show();
        ASSERT_TRUE(test::SpinUntil([&] { return !loaded.empty(); }));
        EXPECT_EQ(loaded.front(), stand.server.Url());
        EXPECT_TRUE(test::SpinUntil([&] { return !popups.empty(); }));
        if (!popups.empty()) {
            EXPECT_EQ(popups.front(), "https://example.invalid/popup");
        }

        QWebEngineView* view = WebViewOf(*web);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->geometry(), QRect(10, 10, 380, 240));
        EXPECT_EQ(view->page()->devToolsPage(), WebViewOf(*debug)->page());
        // The page paints a little after its load has ended.
        QImage page;
        ASSERT_TRUE(test::SpinUntil([&] {
            page = view->grab().toImage();
            return !page.isNull() && page.pixelColor(page.width() / 2, page.height() - 10) == QColor(0xff, 0x80, 0x00);
        }));
        // One picture of the form holds its web views.
        QImage picture = kit::RenderForm(*form);
        test::SavePng(picture, "web_page.png");
        QPoint inPage = view->geometry().center() + QPoint(0, view->height() / 2 - 10);
        EXPECT_EQ(picture.pixelColor(inPage), QColor(0xff, 0x80, 0x00));

        // A page that paints no background shows the window under it.
        loaded.clear();
        web->LoadUrl(stand.server.Url() + "clear");
        ASSERT_TRUE(test::SpinUntil([&] { return !loaded.empty(); }));
        bool clear =
            test::SpinUntil([&] { return kit::RenderForm(*form).pixelColor(inPage) == QColor(0x40, 0x40, 0x40); });
        test::SavePng(kit::RenderForm(*form), "web_page_clear.png");
        EXPECT_TRUE(clear) << kit::RenderForm(*form).pixelColor(inPage).name(QColor::HexArgb).toStdString();
        delete form;
    });
}

// The engine's threads that draw and carry its pages (the thread pool's idle workers stay for good), by the
// names this process gives them now.
std::multiset<std::string> EngineThreads() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string name = test::TempDir::Read(task.path() / "comm");
        if (name.rfind("Chrome_", 0) == 0 || name.rfind("VizCompositor", 0) == 0) names.insert(name);
    }
    return names;
}

// Left running into the exit, the engine's threads met the static destructors and the launcher crashed there.
TEST(KitViewWeb, AShutdownWithAPageStillOpenEndsTheEngineThreadsWithTheUi) {
    WebStand stand;
    std::unique_ptr<test::ViewSkin> skin;
    test::RunOnUiThread([&] {
        ASSERT_TRUE(kit::BrowserRuntime::Start(stand.launcherDir.Path()));
        skin = std::make_unique<test::ViewSkin>();
        // Never closed: the launcher's main window too stays open when a termination request ends the loop.
        auto* form = new GalleryForm("Web", "web.xml");
        ASSERT_TRUE(form->Create());
        auto* web = form->Find<kit::BrowserControl>("webview");
        ASSERT_NE(web, nullptr);
        bool loaded = false;
        web->AttachLoadEnd([&](const std::string&, bool ok) {
            loaded = loaded || ok;
            return true;
        });
        web->LoadUrl(stand.server.Url());
        form->Show();
        ASSERT_TRUE(test::SpinUntil([&] { return loaded; }));
    });
    ASSERT_FALSE(EngineThreads().empty()) << "the engine ran no threads of its own";
    kit::BrowserRuntime::Shutdown();
    kit::StopUi();
    EXPECT_TRUE(EngineThreads().empty()) << testing::PrintToString(EngineThreads());
}

}  // namespace
