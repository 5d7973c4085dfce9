#include <span>
#include <string_view>

#include "app/skin_kit_start.h"
#include "kit/view/browser_control.h"
#include "kit/view/ui_application.h"
#include "resources/embedded.h"
#include "util/fonts.h"

void StartUiApplication(const std::string& program) {
    // The kit keeps its own copy of the arguments.
    std::string copy = program;
    char* argv[] = {copy.data(), nullptr};
    kit::StartUi(1, argv);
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

bool StartBrowserRuntime(const std::filesystem::path& launcherDir) { return kit::BrowserRuntime::Start(launcherDir); }

void ShutdownBrowserRuntime() { kit::BrowserRuntime::Shutdown(); }
