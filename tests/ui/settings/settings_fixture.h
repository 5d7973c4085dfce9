#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"
#include "kit/view/form.h"
#include "tests/support/temp_dir.h"

class SettingForm;

namespace settingstest {

// A launcher folder of its own as the current folder (save folder inside), a registry store, runtime and
// autostart folders and a game folder, all temporary; LauncherData's settings back at their defaults.
struct LauncherFolder {
    LauncherFolder();
    ~LauncherFolder();
    std::filesystem::path Save(const std::string& name) const { return dir.Path() / "save" / name; }
    std::filesystem::path AutostartEntry() const { return dir.Path() / "autostart/VRNLauncher.desktop"; }

    test::TempDir dir;
    std::filesystem::path game;
    std::filesystem::path previous;
};

// The embedded skin archive started in a language, with the process's language table, made current.
struct LauncherSkin {
    explicit LauncherSkin(const std::string& language = "en");
    ~LauncherSkin();
    kit::ResourceArchive archive;
    kit::Skin skin;
};

// The settings window's owner: a window over the main skin that is the launcher's main window for
// LauncherData and records the launcher messages it receives.
class OwnerForm : public kit::Form {
public:
    std::string WindowClassName() const override { return "Launcher"; }
    std::string SkinFolder() const override { return "main"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    std::unique_ptr<kit::Control> CreateCustomControl(std::string_view element) override;
    bool HandleWindowMessage(std::uint64_t message, std::uint64_t wParam, std::uint64_t lParam,
                             std::uint64_t& result) override;
    std::vector<std::uint64_t> messages;
};

// Creates and shows the owner and marks it as the main window.
OwnerForm* OpenOwner();

// One test's launcher: its folder, the skin in a language and the owner window; whatever windows are
// still open go before the skin does.
struct Session {
    explicit Session(const std::string& language = "en");
    ~Session();
    LauncherFolder folder;
    LauncherSkin skin;
    OwnerForm* owner = nullptr;
};
// Opens the settings window modally over the owner as the settings button does.
SettingForm* OpenSettings(OwnerForm* owner);
bool SettingsOpen();
// The picture of the owner with the settings window over it.
QImage Picture(const kit::Form& owner, const kit::Form& top);

}  // namespace settingstest
