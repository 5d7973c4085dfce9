#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/model/box.h"

namespace kit {

// The web runtime of the browser control. It starts only when a "cef" folder lies beside the launcher and
// the web engine can run here; its data lives in "cef_temp" beside the launcher (created when missing).
class BrowserRuntime {
public:
    // Whether the "cef" folder lies beside the launcher: the UI must then start with web views possible.
    static bool FolderPresent(const std::filesystem::path& launcherDir);
    static bool Start(const std::filesystem::path& launcherDir);
    static bool IsStarted();
    // Deletes every web view it made, open windows' too: the engine ends with the application object
    // (kit::StopUi), not while a page of it lives.
    static void Shutdown();
};

// The browser control: a web view at the control's rectangle in its window (element "CefControl", built
// by a form's CreateCustomControl when the runtime has started). All on the UI thread.
class BrowserControl : public CustomControl {
public:
    // Load end: the address and whether the page loaded. New window: the address a page wants to open in
    // a new window (never opened by the control); returns true to let the event go on.
    using LoadEndHandler = std::function<bool(const std::string& url, bool ok)>;
    using NewWindowHandler = std::function<bool(const std::string& url)>;

    BrowserControl();
    ~BrowserControl() override;

    void LoadUrl(const std::string& url);
    std::string Url() const;
    void Refresh();
    void AttachLoadEnd(LoadEndHandler handler);
    void AttachNewWindow(NewWindowHandler handler);
    // Shows this page's developer tools in `devTools`.
    void AttachDevTools(BrowserControl* devTools);
    // Whether the web view exists (its window is built and the runtime runs).
    bool HasView() const;

    struct Impl;
    Impl& GetImpl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
