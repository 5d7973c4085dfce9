/*
 * Backs the skin kit's view with the kit's UI application. The program path and web-view flag stay
 * in a function-local static until StartUiApplication passes them to kit::StartUi. The other
 * functions install fonts, open or close the main window, and start or stop the browser runtime.
 * ChooseUiApplication must come first; otherwise the start uses an empty program path and no web
 * views.
 */
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "app/skin_kit_start.h"
#include "core/dialog_requests.h"
#include "kit/view/browser_control.h"
#include "kit/view/form.h"
#include "kit/view/ui_application.h"
#include "resources/embedded.h"
#include "ui/dialog_presenter.h"
#include "ui/main_form.h"
#include "util/fonts.h"

namespace {

struct UiApplicationChoice {
    std::string program;
    bool webViews = false;
};

UiApplicationChoice& Choice() {
    static UiApplicationChoice choice;
    return choice;
}

}  // namespace

void ChooseUiApplication(const std::string& program, bool webViews) { Choice() = {program, webViews}; }

void StartUiApplication() {
    // The kit keeps its own copy of the arguments.
    std::string copy = Choice().program;
    // A one-element argv ending in nullptr; the mutable copy yields a char* without casting away
    // const from the stored string.
    char* argv[] = {copy.data(), nullptr};
    kit::StartUi(1, argv, Choice().webViews);
}

std::unique_ptr<kit::MessageLoop> CreateUiThreadLoop() { return kit::CreateUiMessageLoop(false); }

void InstallSkinView(kit::Skin& skin) {
    FontRenderSettings decided = GetFontRenderSettings();
    kit::UiFontSettings settings;
    settings.overrideFaces = decided.overrideFaces;
    settings.textAntiAlias = decided.textAntiAlias;
    std::vector<kit::EmbeddedFontFile> embedded;
    // FontFileNames and FontFaceNames are read at the same index, so both lists must keep the same
    // order; a font with no embedded bytes is skipped.
    for (size_t i = 0; i < FontFileNames.size(); ++i) {
        std::span<const unsigned char> bytes = EmbeddedFont(FontFileNames[i]);
        if (bytes.empty()) continue;
        embedded.push_back({std::string(FontFaceNames[i]),
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
    }
    kit::InstallUiFonts(settings, embedded);
    kit::InstallSkinErrorReporter(skin);
}

void OpenMainWindow() {
    SetDialogPresenter(std::make_shared<FormDialogPresenter>());
    // Allocated raw: deleted here only when Create fails, and after success this function keeps no
    // pointer to it.
    auto* form = new MainForm;
    if (!form->Create()) {
        delete form;
        // A launcher without its window would keep the single-instance claim: every later start would
        // hand over to it. The run ends instead.
        std::fprintf(stderr, "the main window cannot be built: the launcher ends\n");
        if (kit::MessageLoop* loop = kit::MessageLoop::Current()) loop->Quit();
        return;
    }
    form->CenterWindow();
    form->Show(true);
}

bool CloseMainWindow(platform::WindowHandle window) {
    kit::Form* form = kit::Form::FromHandle(window);
    if (form == nullptr) return false;
    form->CloseWithResult(0);
    return true;
}

bool BrowserFolderPresent(const std::filesystem::path& launcherDir) {
    return kit::BrowserRuntime::FolderPresent(launcherDir);
}

bool StartBrowserRuntime(const std::filesystem::path& launcherDir) { return kit::BrowserRuntime::Start(launcherDir); }

void ShutdownBrowserRuntime() {
    kit::BrowserRuntime::Shutdown();
    // The browser runtime is shut down first, and the UI application is stopped after it.
    kit::StopUi();
}
