#pragma once

#include <memory>
#include <string>

#include "kit/model/box.h"

class SettingForm;

namespace kit {
class Button;
class CheckBox;
class Label;
class Option;
class RichEdit;
}  // namespace kit

namespace SettingComponents {

// The settings pages in list order; each page's tab stands at the same index.
enum SettingPage { SettingPageNormal = 0, SettingPageResource = 1, SettingPageVersion = 2, SettingPageCount = 3 };

// One tab button of the settings window.
class TabLabel : public kit::ListItem {
public:
    kit::Label* tabName = nullptr;
};

// A settings page: an item of the window's page list that edits the window's working copy.
class TabPage : public kit::ListItem {
public:
    // Names the page and remembers its window; the derived pages then bind their controls.
    virtual void Init(const std::string& name, SettingForm* form);
    virtual void Uninit();
    // Enabled states and texts from the launcher's state.
    virtual void Refresh() {}

protected:
    // The page's window is there and no act has closed it yet.
    bool CanAct() const;

    SettingForm* form = nullptr;
};

// General settings: autostart, the close button's behaviour and the two speed limits.
class TabPageNormal : public TabPage {
public:
    void Init(const std::string& name, SettingForm* form) override;
    void Uninit() override;

private:
    void BindSpeedGroup(int index, const char* noLimitName, const char* limitName, const char* fieldName);

    kit::CheckBox* autoStartBox = nullptr;
    kit::Option* trayOption = nullptr;
    kit::Option* exitOption = nullptr;
};

// Game resources: find an installed game folder, repair the game's files.
class TabPageResource : public TabPage {
public:
    TabPageResource();
    void Init(const std::string& name, SettingForm* form) override;
    void Uninit() override;
    void Refresh() override;

private:
    bool OnFindGameClick(const kit::Event& event);
    void OnGameFolderChosen(int ok, const std::string& path);
    bool OnRepairClick(const kit::Event& event);

    kit::Label* gamePathLabel = nullptr;
    kit::Button* findButton = nullptr;
    kit::Button* repairButton = nullptr;
    // Lives with the page: the folder picker's answer is dropped once the page is gone.
    std::shared_ptr<char> alive_;
};

// Version information: the versions, the launcher and game update buttons, the legal pages.
class TabPageVersion : public TabPage {
public:
    void Init(const std::string& name, SettingForm* form) override;
    void Uninit() override;
    void Refresh() override;

private:
    bool OnLauncherUpdateClick(const kit::Event& event);
    bool OnGameUpdateClick(const kit::Event& event);

    kit::Button* launcherUpdateButton = nullptr;
    kit::Label* launcherVersionLabel = nullptr;
    kit::Button* gameUpdateButton = nullptr;
    kit::Label* gameVersionLabel = nullptr;
};

// The committed value of a speed field's text: 100 when empty, else the number clamped to 100 to 10240.
int CommitSpeedText(const std::string& text);
// The text a speed field keeps while typing: empty stays empty, a number is lowered to 10240.
std::string TypedSpeedText(const std::string& text);

}  // namespace SettingComponents
