#pragma once

#include <cstdint>
#include <string>

#include "kit/view/form.h"

namespace kit {
class Label;
}

// The install folder dialog: the folder the game goes into, the space it needs and the space free there,
// a folder picker for another parent folder (saved at once), then Install (result 1) or cancel (result 0).
// Opened modally over the main window by the setup page.
class SetupPathForm : public kit::Form {
public:
    // The folder a chosen parent folder gives: the parent joined with "Varneth Game" by "/", without
    // doubling a "/" the parent already ends in.
    static std::string InstallFolderIn(const std::string& parent);

    std::string WindowClassName() const override { return "SetupPathForm"; }
    std::string SkinFolder() const override { return "setup"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    std::string TitleTextId() const override { return "STRING_INSTALL_GAME"; }
    void BuildWindow() override;
    bool OnKeyDownMessage(int key) override;
    bool OnSystemCommand(kit::SystemCommand command) override;

private:
    bool OnClick(const kit::Event& event);
    void OnConfirm();
    void OnCancel();
    void OnChangeClick();
    void OnFolderChosen(int ok, const std::string& path);
    // Shows a folder with its drive's space; a chosen one is composed from the parent and saved first.
    // A free space that cannot be read shows the error box instead and changes nothing.
    void ShowInstallPath(const std::string& path, bool chosen);
    void ShowSpace(uint64_t freeBytes);

    kit::Label* pathLabel_ = nullptr;
    kit::Label* needSpaceLabel_ = nullptr;
    kit::Label* freeSpaceLabel_ = nullptr;
    // Set by the first confirm or cancel: later keys and clicks of the closing dialog do nothing.
    bool closing_ = false;
};
