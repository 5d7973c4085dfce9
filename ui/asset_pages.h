#pragma once

#include <cstdint>
#include <string>

#include "kit/base/weak_callback.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"

namespace MainComponents {

// The asset pages of the main window's `tab_assets`, by index.
enum AssetPage { AssetPageNone = 0, AssetPageSetup = 1, AssetPageDownload = 2, AssetPageCheck = 3 };

// Page 0, and the base of the other asset pages: a vertical box filled from its template. Handlers and
// dialog results bound to a page are dropped once the page is gone.
class TabAsset : public kit::VBox, public kit::SupportWeakCallback {
public:
    virtual void Init() {}
    virtual void Uninit() {}
    virtual void Refresh() {}
};

// The install folder and the button that opens the install folder dialog.
class TabAssetSetup : public TabAsset {
public:
    void Init() override;
    void Uninit() override;
    void Refresh() override;

private:
    bool OnSetPathClick(const kit::Event& event);
    void OnSetupPathResult(int result);

    kit::Label* pathLabel_ = nullptr;
};

// Download percent and sizes, remaining time, speed, the bar and the pause / resume button.
class TabAssetDownload : public TabAsset {
public:
    void Init() override;
    void Uninit() override;
    void Refresh() override;

    void ShowProgress(int64_t totalBytes, int64_t doneBytes);
    void ShowSpeed(int32_t remainingSeconds, int32_t bytesPerSecond);
    void ShowPaused(int64_t paused);

private:
    bool OnPauseClick(const kit::Event& event);
    // The pause or resume look, with the button's size kept across the class change.
    void ShowControlButton(bool paused);

    kit::Label* infoLabel_ = nullptr;
    kit::Label* timeLabel_ = nullptr;
    kit::Label* speedLabel_ = nullptr;
    kit::Progress* progress_ = nullptr;
    kit::Button* controlButton_ = nullptr;
};

// The verification count and its bar; MainForm::ShowCheckProgress writes them.
class TabAssetCheck : public TabAsset {
public:
    void Init() override;
    void Uninit() override;

    kit::Label* CountLabel() const { return countLabel_; }
    kit::Progress* Bar() const { return progress_; }

private:
    kit::Label* countLabel_ = nullptr;
    kit::Progress* progress_ = nullptr;
};

}  // namespace MainComponents
