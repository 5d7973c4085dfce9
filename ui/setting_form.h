#pragma once

#include <string>

#include "core/env_config.h"
#include "kit/view/form.h"

namespace kit {
class ListBox;
}

// The modal settings window: three tabs on the left, the three settings pages in one scrolling list on
// the right. It edits a copy of the user's settings; Confirm hands the copy to LauncherData, Cancel drops
// it. All on the UI thread.
class SettingForm : public kit::Form {
public:
    static constexpr const char* kClassName = "SettingForm";

    explicit SettingForm(kit::DialogResultCallback resultCallback = {});

    std::string WindowClassName() const override { return kClassName; }
    std::string SkinFolder() const override { return "setting"; }
    std::string SkinFileName() const override { return "skin.xml"; }
    void BuildWindow() override;
    bool OnKeyDownMessage(int key) override;
    bool OnSystemCommand(kit::SystemCommand command) override;
    void CloseWithResult(int result) override;

    // The first of Confirm, Cancel and a page action that closes the window wins: input that reaches the
    // window while it fades out does nothing.
    void OnConfirm();
    void OnCancel();
    // Set by the first of them; page actions test it before they act.
    bool IsClosing() const { return closing_; }
    // Highlights the tab and scrolls its page to the top of the list, animated.
    void SelectTab(int index);
    int CurrentTab() const { return currentTab_; }
    // The working copy the pages edit.
    EnvConfig& EnvCopy() { return envCopy_; }
    // Refresh of every page, in list order (the main window's text refresh).
    void RefreshPages();

private:
    bool OnClick(const kit::Event& event);
    bool OnTabSelect(const kit::Event& event);
    bool OnPagesScroll(const kit::Event& event);
    void HighlightTab(int index);
    void AddTabAndPage(int index);

    kit::ListBox* tabList_ = nullptr;
    kit::ListBox* pageList_ = nullptr;
    int currentTab_ = -1;
    kit::DialogResultCallback resultCallback_;
    EnvConfig envCopy_;
    bool closing_ = false;
};
