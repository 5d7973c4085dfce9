#include <memory>
#include <span>
#include <string_view>

#include "app/skin_kit_start.h"
#include "kit/view/browser_control.h"
#include "kit/view/ui_application.h"
#include "resources/embedded.h"
#include "core/dialog_requests.h"
#include "ui/dialog_presenter.h"
#include "ui/main_form.h"
#include "util/fonts.h"

void StartUiApplication(const std::string& program, bool webViews) {
    // The kit keeps its own copy of the arguments.
    std::string copy = program;
    char* argv[] = {copy.data(), nullptr};
    kit::StartUi(1, argv, webViews);
}

std::unique_ptr<kit::MessageLoop> CreateUiThreadLoop() { return kit::CreateUiMessageLoop(); }

void InstallSkinView(kit::Skin& skin) {
    FontRenderSettings decided = GetFontRenderSettings();
    kit::UiFontSettings settings;
    settings.overrideFaces = decided.overrideFaces;
    settings.textAntiAlias = decided.textAntiAlias;
    std::vector<kit::EmbeddedFontFile> embedded;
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
    auto* form = new MainForm;
    if (!form->Create()) {
        delete form;
        return;
    }
    form->CenterWindow();
    form->Show(true);
}

bool BrowserFolderPresent(const std::filesystem::path& launcherDir) {
    return kit::BrowserRuntime::FolderPresent(launcherDir);
}

bool StartBrowserRuntime(const std::filesystem::path& launcherDir) { return kit::BrowserRuntime::Start(launcherDir); }

void ShutdownBrowserRuntime() { kit::BrowserRuntime::Shutdown(); }
