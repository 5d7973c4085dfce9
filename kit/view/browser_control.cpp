#include "kit/view/browser_control.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "kit/view/browser_view.h"

namespace kit {
namespace {

bool runtimeStarted = false;

// Running as root the engine only starts with its sandbox off; it dies at once otherwise.
bool SandboxAllows() {
    if (geteuid() != 0) return true;
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (disabled != nullptr && std::strcmp(disabled, "1") == 0) return true;
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags != nullptr && std::strstr(flags, "--no-sandbox") != nullptr;
}

}  // namespace

struct BrowserControl::Impl {
    QPointer<QWebEngineView> view;
    std::string pendingUrl;
    std::vector<LoadEndHandler> loadEnd;
    std::vector<NewWindowHandler> newWindow;
    BrowserControl* devTools = nullptr;
    BrowserControl* inspected = nullptr;
};

namespace {

// Joins an inspected page and its developer-tools view once both views exist.
void ConnectDevTools(BrowserControl* inspected) {
    if (inspected == nullptr) return;
    BrowserControl::Impl& impl = inspected->GetImpl();
    if (impl.devTools == nullptr || !impl.view || !impl.devTools->GetImpl().view) return;
    impl.view->page()->setDevToolsPage(impl.devTools->GetImpl().view->page());
}

}  // namespace

bool BrowserRuntime::Start(const std::filesystem::path& launcherDir) {
    if (runtimeStarted) return true;
    std::error_code error;
    if (!std::filesystem::is_directory(launcherDir / "cef", error)) return false;
    if (!SandboxAllows()) {
        std::fprintf(stderr, "web view disabled: running as root needs QTWEBENGINE_DISABLE_SANDBOX=1\n");
        return false;
    }
    std::filesystem::path data = launcherDir / "cef_temp";
    std::filesystem::create_directories(data, error);
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (profile == nullptr) return false;
    QString storage = QString::fromStdString((data / "CefLocalStorage").string());
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(storage);
    runtimeStarted = true;
    return true;
}

bool BrowserRuntime::IsStarted() { return runtimeStarted; }

void BrowserRuntime::Shutdown() { runtimeStarted = false; }

BrowserControl::BrowserControl() : CustomControl("CefControl"), impl_(std::make_unique<Impl>()) {}

BrowserControl::~BrowserControl() {
    if (impl_->devTools != nullptr) impl_->devTools->GetImpl().inspected = nullptr;
    if (impl_->inspected != nullptr) impl_->inspected->GetImpl().devTools = nullptr;
    delete impl_->view.data();
}

void BrowserControl::LoadUrl(const std::string& url) {
    impl_->pendingUrl = url;
    if (impl_->view) impl_->view->load(QUrl(QString::fromStdString(url)));
}

std::string BrowserControl::Url() const {
    return impl_->view ? impl_->view->url().toString().toStdString() : impl_->pendingUrl;
}

void BrowserControl::Refresh() {
    if (impl_->view) impl_->view->reload();
}

void BrowserControl::AttachLoadEnd(LoadEndHandler handler) { impl_->loadEnd.push_back(std::move(handler)); }

void BrowserControl::AttachNewWindow(NewWindowHandler handler) { impl_->newWindow.push_back(std::move(handler)); }

void BrowserControl::AttachDevTools(BrowserControl* devTools) {
    impl_->devTools = devTools;
    if (devTools != nullptr) devTools->GetImpl().inspected = this;
    ConnectDevTools(this);
}

bool BrowserControl::HasView() const { return !impl_->view.isNull(); }

QWebEngineView* BrowserViewOf(Control& control) {
    auto* browser = dynamic_cast<BrowserControl*>(&control);
    return browser != nullptr ? browser->GetImpl().view.data() : nullptr;
}

void PlaceBrowserView(Control& control, QWidget* parent, const QRect& rect, bool shown) {
    auto* browser = dynamic_cast<BrowserControl*>(&control);
    if (browser == nullptr || !BrowserRuntime::IsStarted()) return;
    BrowserControl::Impl& impl = browser->GetImpl();
    if (!impl.view) {
        impl.view = new QWebEngineView(parent);
        // Where the page paints nothing, the window shows through.
        impl.view->page()->setBackgroundColor(Qt::transparent);
        impl.view->setAttribute(Qt::WA_NoSystemBackground);
        QObject::connect(impl.view, &QWebEngineView::loadFinished, impl.view, [browser](bool ok) {
            std::string url = browser->Url();
            auto handlers = browser->GetImpl().loadEnd;
            for (auto& handler : handlers) {
                if (!handler(url, ok)) break;
            }
        });
        // A page's new window is never opened here: the handlers get its address.
        QObject::connect(impl.view->page(), &QWebEnginePage::newWindowRequested, impl.view,
                         [browser](QWebEngineNewWindowRequest& request) {
                             std::string url = request.requestedUrl().toString().toStdString();
                             auto handlers = browser->GetImpl().newWindow;
                             for (auto& handler : handlers) {
                                 if (!handler(url)) break;
                             }
                         });
        if (!impl.pendingUrl.empty()) impl.view->load(QUrl(QString::fromStdString(impl.pendingUrl)));
        ConnectDevTools(browser);
        ConnectDevTools(impl.inspected);
    }
    impl.view->setGeometry(rect);
    impl.view->setVisible(shown);
}

}  // namespace kit
