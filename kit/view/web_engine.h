#pragma once

// Internal (Qt): the web engine behind the browser control. It lives in a module of its own that is loaded
// only when the browser runtime starts, so a run without a web view never maps the engine's libraries.

#include <QString>

#include <filesystem>
#include <functional>

class QWidget;

namespace kit {

class WebEngine {
public:
    // What a view reports: its load end (whether the page loaded) and a page's request for a new window.
    struct ViewEvents {
        std::function<void(bool ok)> loadFinished;
        std::function<void(const QString& url)> newWindowRequested;
    };

    // The default profile keeps its storage and cache in `folder`; false when the engine cannot run.
    virtual bool UseStorage(const QString& folder) = 0;
    // A web view inside `parent`, transparent where its page paints nothing.
    virtual QWidget* CreateView(QWidget* parent, ViewEvents events) = 0;
    virtual void Load(QWidget* view, const QString& url) = 0;
    virtual QString Url(QWidget* view) const = 0;
    virtual void Reload(QWidget* view) = 0;
    // `tools` shows the developer tools of the page in `inspected`.
    virtual void ShowDevTools(QWidget* inspected, QWidget* tools) = 0;

protected:
    ~WebEngine() = default;
};

// The engine module: the one beside the launcher, else the one this build made; loaded once, null when it
// cannot be loaded.
WebEngine* LoadWebEngine(const std::filesystem::path& launcherDir);

}  // namespace kit

// The module's entry point.
extern "C" kit::WebEngine* LauncherWebEngine();
