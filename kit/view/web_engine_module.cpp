// The web engine module: Qt WebEngine behind the kit's WebEngine interface, loaded by the browser runtime.

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

#include "kit/view/web_engine.h"

namespace kit {
namespace {

QWebEngineView* ViewOf(QWidget* widget) { return qobject_cast<QWebEngineView*>(widget); }

class QtWebEngine final : public WebEngine {
public:
    // The views are composited in software, set before the engine starts: where the display's GL cannot
    // give the engine a command buffer (Xvfb, remote and virtual displays) a GL-composited view stays empty
    // although its page loaded, and without any GL integration it crashes; one small page needs no GPU.
    QtWebEngine() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    bool UseStorage(const QString& folder) override {
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        if (profile == nullptr) return false;
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder);
        return true;
    }

    QWidget* CreateView(QWidget* parent, ViewEvents events) override {
        auto* view = new QWebEngineView(parent);
        // Where the page paints nothing, the window shows through.
        view->page()->setBackgroundColor(Qt::transparent);
        view->setAttribute(Qt::WA_NoSystemBackground);
        QObject::connect(view, &QWebEngineView::loadFinished, view, std::move(events.loadFinished));
        QObject::connect(view->page(), &QWebEnginePage::newWindowRequested, view,
                         [newWindow = std::move(events.newWindowRequested)](QWebEngineNewWindowRequest& request) {
                             newWindow(request.requestedUrl().toString());
                         });
        return view;
    }

    void Load(QWidget* view, const QString& url) override { ViewOf(view)->load(QUrl(url)); }

    QString Url(QWidget* view) const override { return ViewOf(view)->url().toString(); }

    void Reload(QWidget* view) override { ViewOf(view)->reload(); }

    void ShowDevTools(QWidget* inspected, QWidget* tools) override {
        ViewOf(inspected)->page()->setDevToolsPage(ViewOf(tools)->page());
    }
};

}  // namespace
}  // namespace kit

extern "C" __attribute__((visibility("default"))) kit::WebEngine* LauncherWebEngine() {
    static kit::QtWebEngine engine;
    return &engine;
}
