/*
 * Prepares the view tests. Qt is started offscreen once per process with the embedded fonts, and
 * each test body runs as the first task of a UI framework thread whose loop runs on the caller's
 * thread, so RunOnUiThread returns after the body. ViewSkin loads and makes current the gallery
 * skin, and GalleryForm builds forms from it while recording the user messages it gets.
 */
#include "tests/kit_view/view_fixture.h"

#include <QThread>

#include <cstdlib>

#include <unistd.h>

#include "kit/base/framework_thread.h"
#include "kit/base/thread_manager.h"
#include "kit/view/browser_control.h"
#include "kit/view/ui_application.h"
#include "resources/embedded.h"
#include "tests/support/isolated_launcher.h"

namespace test {
namespace {

class UiThread : public kit::FrameworkThread {
public:
    explicit UiThread(std::function<void()> body) : FrameworkThread("TestUiThread"), body_(std::move(body)) {}

protected:
    std::unique_ptr<kit::MessageLoop> CreateLoop() override { return kit::CreateUiMessageLoop(); }
    void Init() override {
        kit::ThreadManager::RegisterThread(kit::kThreadUi);
        // Posted so that the body runs once the loop is running; the Quit afterwards ends the
        // loop.
        kit::ThreadManager::PostTask(kit::kThreadUi, [this] {
            body_();
            Quit();
        });
    }
    // Frees the UI thread id so that a later RunOnUiThread can register it again.
    void Cleanup() override { kit::ThreadManager::UnregisterThread(); }

private:
    std::function<void()> body_;
};

// Reinterprets the embedded bytes as characters without copying them.
std::string_view Bytes(std::span<const unsigned char> span) {
    return {reinterpret_cast<const char*>(span.data()), span.size()};
}

}  // namespace

void InstallTestFonts(bool antiAlias) {
    kit::UiFontSettings settings;
    settings.overrideFaces = {"思源黑体 CN Regular", "思源黑体 CN Bold", "思源黑体 CN Regular",
                              "思源黑体 CN Regular", "思源黑体 CN Bold", "思源黑体 CN Regular"};
    settings.textAntiAlias = antiAlias;
    // Static: built once and kept for the whole process.
    static const std::vector<kit::EmbeddedFontFile> files = {
        {"Loma", Bytes(EmbeddedFont("LomaN.ttf"))},
        {"Loma Bold", Bytes(EmbeddedFont("LomaB.ttf"))},
        {"思源黑体 CN Regular", Bytes(EmbeddedFont("SourceHanSansCNRegular.ttf"))},
        {"思源黑体 CN Bold", Bytes(EmbeddedFont("SourceHanSansCNBold.ttf"))}};
    kit::InstallUiFonts(settings, files);
}

void StartOffscreenUi() {
    if (kit::IsUiStarted()) return;
    // Set before StartUi, because Qt reads the platform when the application is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::IsolatedProcessFolder();
    // Static, because Qt's application keeps referring to argc and argv after it is constructed.
    static char name[] = "kit_view_test";
    static char* argv[] = {name, nullptr};
    kit::StartUi(1, argv);
    InstallTestFonts(true);
}

void RunOnUiThread(const std::function<void()>& body) {
    StartOffscreenUi();
    UiThread thread(body);
    thread.RunOnCurrentThread();
}

ViewSkin::ViewSkin(const std::string& languageCode)
    : archive(std::filesystem::path(LAUNCHER_SOURCE_DIR) / "tests/kit_view/gallery") {
    skin.SetErrorCallback([this](const std::string& message) { errors.push_back(message); });
    skin.Start("resources/", "themes/default", languageCode);
    skin.MakeCurrent();
}

std::unique_ptr<kit::Control> GalleryForm::CreateCustomControl(std::string_view element) {
    if (element != "CefControl") return nullptr;
    if (kit::BrowserRuntime::IsStarted()) return std::make_unique<kit::BrowserControl>();
    return std::make_unique<kit::Control>();
}

bool GalleryForm::HandleWindowMessage(const platform::WindowMessage& message, std::uint64_t& result) {
    // User messages are recorded with their sender and the receiving thread and answered with
    // wParam + lParam (for example, 3 and 4 give 7); lower messages are left to the form.
    if (message.message < platform::kWmUser) return false;
    messages.push_back(message.message);
    senders.push_back(message.senderPid);
    messageThreads.push_back(kit::ThreadManager::CurrentThreadId());
    result = message.wParam + message.lParam;
    return true;
}

std::filesystem::path ScreenshotDir() {
    std::filesystem::path dir = std::filesystem::path(LAUNCHER_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

void SavePng(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString((ScreenshotDir() / name).string()), "PNG");
}

}  // namespace test
