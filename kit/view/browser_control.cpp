/*
 * Hosts web pages in browser controls through an engine that lives in a separately loaded module.
 * BrowserRuntime::Start checks the preconditions, loads the module and points its storage at
 * cef_temp. Only after that does PlaceBrowserView create a control's web view. It runs on each
 * placement of the control in its window and then loads the address asked for earlier and routes
 * the view's load and new-window events to the handlers attached to the control. A developer-tools
 * pair is joined when the second of its two views appears, and Shutdown deletes every view the
 * runtime created.
 */
#include "kit/view/browser_control.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "kit/view/browser_view.h"
#include "kit/view/web_engine.h"

namespace kit {
namespace {

// Looked for first beside the launcher, then at the path named by LAUNCHER_WEB_ENGINE_MODULE.
constexpr const char* kWebEngineModule = "liblauncher_web_engine.so";

// Set only at the end of a successful Start and cleared by Shutdown; while false, PlaceBrowserView
// creates no view.
bool runtimeStarted = false;
WebEngine* engine = nullptr;

// Every web view the runtime made, for its shutdown.
std::vector<QPointer<QWidget>>& Views() {
    // QPointer entries turn null when their widget is deleted elsewhere, so Shutdown can walk the
    // list without touching a deleted view.
    static std::vector<QPointer<QWidget>> views;
    return views;
}

// Running as root the engine only starts with its sandbox off; it dies at once otherwise.
bool SandboxAllows() {
    if (geteuid() != 0) return true;
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (disabled != nullptr && std::strcmp(disabled, "1") == 0) return true;
    // The sandbox counts as off when the variable is exactly "1" or when the Chromium flag list
    // contains "--no-sandbox".
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags != nullptr && std::strstr(flags, "--no-sandbox") != nullptr;
}

}  // namespace

WebEngine* LoadWebEngine(const std::filesystem::path& launcherDir) {
    // Only a success is remembered: after a failed load, the next call tries both paths again.
    static WebEngine* loaded = nullptr;
    if (loaded != nullptr) return loaded;
    const std::filesystem::path modules[] = {launcherDir / kWebEngineModule, LAUNCHER_WEB_ENGINE_MODULE};
    for (const std::filesystem::path& module : modules) {
        // RTLD_NOW resolves every symbol at load time, so a module with a missing dependency fails
        // here rather than later.
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) continue;
        // The module stays loaded for the rest of the run: the engine's threads outlive any view.
        auto entry = reinterpret_cast<WebEngine* (*)()>(dlsym(handle, "LauncherWebEngine"));
        // A module without the entry point, or whose entry returns null, is passed over for the
        // next path.
        if (entry != nullptr) loaded = entry();
        if (loaded != nullptr) return loaded;
    }
    // Reached when neither path gave an engine; prints the dynamic loader's most recent error
    // text.
    std::fprintf(stderr, "web view disabled: the web engine module cannot be loaded (%s)\n", dlerror());
    return nullptr;
}

// view is null until the first placement and again after Shutdown; devTools and inspected point at
// each other in pairs, and each destructor clears its partner's link.
struct BrowserControl::Impl {
    QPointer<QWidget> view;
    std::string pendingUrl;
    std::vector<LoadEndHandler> loadEnd;
    std::vector<NewWindowHandler> newWindow;
    BrowserControl* devTools = nullptr;
    BrowserControl* inspected = nullptr;
};

namespace {

// Joins an inspected page and its developer-tools view once both views exist.
void ConnectDevTools(BrowserControl* inspected) {
    // Tried from both sides of a pair, so whichever view is created last performs the join; until
    // then this returns without effect.
    if (inspected == nullptr) return;
    BrowserControl::Impl& impl = inspected->GetImpl();
    if (impl.devTools == nullptr || !impl.view || !impl.devTools->GetImpl().view) return;
    engine->ShowDevTools(impl.view, impl.devTools->GetImpl().view);
}

}  // namespace

bool BrowserRuntime::FolderPresent(const std::filesystem::path& launcherDir) {
    // The error_code overload reports a missing or unreadable folder as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(launcherDir / "cef", error);
}

// Any failure leaves runtimeStarted false, so a later call starts over; once Start has succeeded,
// further calls return true at once.
bool BrowserRuntime::Start(const std::filesystem::path& launcherDir) {
    if (runtimeStarted) return true;
    if (!FolderPresent(launcherDir)) return false;
    // Qt's web engine needs this attribute set before the application object exists, so a UI
    // started without it cannot host web views.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        std::fprintf(stderr, "web view disabled: the UI started without web views\n");
        return false;
    }
    if (!SandboxAllows()) {
        std::fprintf(stderr, "web view disabled: running as root needs QTWEBENGINE_DISABLE_SANDBOX=1\n");
        return false;
    }
    engine = LoadWebEngine(launcherDir);
    if (engine == nullptr) return false;
    std::filesystem::path data = launcherDir / "cef_temp";
    std::error_code error;
    // A failure to create the folder is not checked here; UseStorage decides whether the storage
    // works.
    std::filesystem::create_directories(data, error);
    if (!engine->UseStorage(QString::fromStdString((data / "CefLocalStorage").string()))) return false;
    runtimeStarted = true;
    return true;
}

bool BrowserRuntime::IsStarted() { return runtimeStarted; }

void BrowserRuntime::Shutdown() {
    // The engine winds down with the application object only once none of its pages is left.
    for (const QPointer<QWidget>& view : Views()) delete view.data();
    // With the list cleared and runtimeStarted false, placements create no views until Start runs
    // again.
    Views().clear();
    runtimeStarted = false;
}

BrowserControl::BrowserControl() : CustomControl("CefControl"), impl_(std::make_unique<Impl>()) {}

BrowserControl::~BrowserControl() {
    // Unlinking in both directions keeps the partner from pointing at this destroyed control.
    if (impl_->devTools != nullptr) impl_->devTools->GetImpl().inspected = nullptr;
    if (impl_->inspected != nullptr) impl_->inspected->GetImpl().devTools = nullptr;
    delete impl_->view.data();
}

void BrowserControl::LoadUrl(const std::string& url) {
    // Kept even after the view exists: Url() returns it before the view exists, and the first
    // placement loads it.
    impl_->pendingUrl = url;
    if (impl_->view) engine->Load(impl_->view, QString::fromStdString(url));
}

std::string BrowserControl::Url() const {
    return impl_->view ? engine->Url(impl_->view).toStdString() : impl_->pendingUrl;
}

void BrowserControl::Refresh() {
    if (impl_->view) engine->Reload(impl_->view);
}

void BrowserControl::AttachLoadEnd(LoadEndHandler handler) { impl_->loadEnd.push_back(std::move(handler)); }

void BrowserControl::AttachNewWindow(NewWindowHandler handler) { impl_->newWindow.push_back(std::move(handler)); }

void BrowserControl::AttachDevTools(BrowserControl* devTools) {
    // Sets the link in both directions; the join happens now if both views exist, or later when
    // the missing one is created.
    impl_->devTools = devTools;
    if (devTools != nullptr) devTools->GetImpl().inspected = this;
    ConnectDevTools(this);
}

bool BrowserControl::HasView() const { return !impl_->view.isNull(); }

QWidget* BrowserViewOf(Control& control) {
    auto* browser = dynamic_cast<BrowserControl*>(&control);
    // Null for a control that is not a browser control, and for one whose view is not created yet.
    return browser != nullptr ? browser->GetImpl().view.data() : nullptr;
}

void PlaceBrowserView(Control& control, QWidget* parent, const QRect& rect, bool shown) {
    auto* browser = dynamic_cast<BrowserControl*>(&control);
    if (browser == nullptr || !BrowserRuntime::IsStarted()) return;
    BrowserControl::Impl& impl = browser->GetImpl();
    if (!impl.view) {
        WebEngine::ViewEvents events;
        // Handlers run in the order attached, and the first one returning false ends the chain.
        events.loadFinished = [browser](bool ok) {
            std::string url = browser->Url();
            // A copy, so a handler that attaches another handler while running does not disturb
            // this loop.
            auto handlers = browser->GetImpl().loadEnd;
            for (auto& handler : handlers) {
                if (!handler(url, ok)) break;
            }
        };
        // A page's new window is never opened here: the handlers get its address.
        events.newWindowRequested = [browser](const QString& requested) {
            std::string url = requested.toStdString();
            auto handlers = browser->GetImpl().newWindow;
            for (auto& handler : handlers) {
                if (!handler(url)) break;
            }
        };
        impl.view = engine->CreateView(parent, std::move(events));
        // Recorded so that Shutdown can delete it.
        Views().push_back(impl.view);
        if (!impl.pendingUrl.empty()) engine->Load(impl.view, QString::fromStdString(impl.pendingUrl));
        // This control may be the inspected page or the tools view of a pair, so the join is tried
        // from both sides.
        ConnectDevTools(browser);
        ConnectDevTools(impl.inspected);
    }
    // Every call, the first one included, moves the view to the control's rectangle and sets
    // whether it shows.
    impl.view->setGeometry(rect);
    impl.view->setVisible(shown);
}

}  // namespace kit
