/*
 * Sets up the settings-window tests. LauncherFolder prepares a temporary launcher directory,
 * redirects the registry, autostart and URL-opener environment variables into it and resets the
 * shared launcher data. LauncherSkin loads the embedded skin in the requested language. OwnerForm
 * acts as the main window and records every user-range message sent to it. Session loads the skin
 * before opening the owner. OpenSettings shows a settings form modally over that owner, and
 * Picture composites both forms into one image.
 */
#include "tests/ui/settings/settings_fixture.h"

#include <QPainter>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "core/launcher_data.h"
#include "kit/model/language_table.h"
#include "kit/view/qt_access.h"
#include "resources/embedded.h"
#include "tests/kit_view/view_fixture.h"
#include "ui/setting_form.h"

namespace settingstest {

LauncherFolder::LauncherFolder() : game(dir.Path() / "game"), previous(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir.Path() / "save");
    std::filesystem::create_directories(game);
    std::filesystem::current_path(dir.Path());
    // The last argument overwrites any earlier value, so each folder's paths replace the previous
    // folder's.
    setenv("LAUNCHER_REGISTRY_FILE", (dir.Path() / "registry.txt").c_str(), 1);
    setenv("LAUNCHER_AUTOSTART_DIR", (dir.Path() / "autostart").c_str(), 1);
    setenv("LAUNCHER_URL_OPENER", (dir.Path() / "no-opener").c_str(), 1);
    LauncherData& data = LauncherData::Instance();
    std::lock_guard<std::mutex> hold(data.dataLock);
    data.envConfig = EnvConfig{};
    data.envConfig.gamePath = game.string();
    data.runStatus = RunStatus{};
    data.launcherVersion = "1.0.0";
    data.displayGameVersion.clear();
}

LauncherFolder::~LauncherFolder() {
    // Clears the registered window handle before the owner is gone, so nothing later targets it.
    LauncherData::Instance().mainWindow = platform::kNoWindow;
    std::filesystem::current_path(previous);
}

LauncherSkin::LauncherSkin(const std::string& language) : skin(archive, kit::LanguageTable::Current()) {
    auto bytes = EmbeddedSkinArchive();
    archive.OpenMemory(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    skin.Start("resources/", "themes/default", language);
    skin.MakeCurrent();
}

LauncherSkin::~LauncherSkin() = default;

std::unique_ptr<kit::Control> OwnerForm::CreateCustomControl(std::string_view element) {
    // Only "CefControl" elements get a plain control; any other name returns nullptr.
    if (element != "CefControl") return nullptr;
    return std::make_unique<kit::Control>();
}

bool OwnerForm::HandleWindowMessage(std::uint64_t message, std::uint64_t, std::uint64_t, std::uint64_t& result) {
    // Messages below the user range are left unhandled. Each user-range message is kept in arrival
    // order so tests can check what the settings form posted, and it is answered with 0.
    if (message < platform::kWmUser) return false;
    messages.push_back(message);
    result = 0;
    return true;
}

OwnerForm* OpenOwner() {
    auto* owner = new OwnerForm();
    if (!owner->Create()) return nullptr;
    owner->MoveTo(0, 0);
    owner->Show();
    // Registering the handle as the main window lets code that reads the shared data find this
    // owner.
    LauncherData::Instance().mainWindow = owner->Handle();
    return owner;
}

SettingForm* OpenSettings(OwnerForm* owner) {
    auto* form = new SettingForm();
    if (!form->ShowModal(owner, nullptr)) return nullptr;
    // The layout is forced so control rects are valid for coordinate-based clicks straight away.
    kit::WidgetOf(*form)->LayoutNow();
    return form;
}

Session::Session(const std::string& language) : skin(language) { owner = OpenOwner(); }

Session::~Session() {
    while (kit::Form* form = kit::Form::FindByClass(SettingForm::kClassName)) delete form;
    delete owner;
}

bool SettingsOpen() { return kit::Form::FindByClass(SettingForm::kClassName) != nullptr; }

QImage Picture(const kit::Form& owner, const kit::Form& top) {
    QImage picture = kit::RenderForm(owner);
    QPainter painter(&picture);
    // The top form is drawn at its offset from the owner's position, giving one image of both
    // windows.
    painter.drawImage(kit::WidgetOf(top)->pos() - kit::WidgetOf(owner)->pos(), kit::RenderForm(top));
    return picture;
}

}  // namespace settingstest
