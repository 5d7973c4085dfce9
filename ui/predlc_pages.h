#pragma once

#include <cstdint>
#include <string>

#include "core/window_messages.h"
#include "kit/base/weak_callback.h"
#include "kit/model/box.h"
#include "kit/model/event.h"
#include "kit/model/geometry.h"
#include "platform/window_directory.h"

namespace kit {
class Button;
class Label;
class Progress;
}  // namespace kit

class PreDlcPopupForm;

namespace MainComponents {

// A page of tab_predlc; this base is also the empty page 0. Pages read the worker's objects only through
// LauncherData::GetRunStatus and answer the game client through LauncherData::SendToGameWindow.
class TabPreDlc : public kit::VBox, public kit::SupportWeakCallback {
public:
    ~TabPreDlc() override;

    virtual void Init() {}
    virtual void Uninit() {}
    virtual void Refresh(int32_t /*phase*/) {}
    virtual void ReportStatusToGame();

    kit::TabBox* tabBox = nullptr;  // the page box that holds the page, set by the builder

protected:
    static void SendStatusToGame(PreDlcStatus status);
    // The language text of an id, looked up now.
    std::string LanguageText(const char* id) const;
    // The notice that a pre-download waits for the running update.
    static void ShowOccupiedNotice();
};

// Page 1: the offer, with the start (or continue) button.
class TabPreDlcBefore : public TabPreDlc {
public:
    void Init() override;
    void Uninit() override;
    void Refresh(int32_t phase) override;
    void ReportStatusToGame() override;

private:
    bool OnDownloadClick(const kit::Event& event);
    void OnPreDlcFormResult(int result);
    void StartJob();

    kit::Label* textInfo_ = nullptr;
    kit::Button* button_ = nullptr;
};

// Page 2: the running pre-download: animated title, percent, bar, pause or continue, and the details
// panel while the pointer is over box_hint.
class TabPreDlcDownload : public TabPreDlc {
public:
    void Init() override;
    void Uninit() override;
    void Refresh(int32_t phase) override;
    void ReportStatusToGame() override;

    void ShowProgress(int64_t total, int64_t done);
    void ShowPaused(int64_t paused);
    void ShowSpeed(int32_t seconds, int32_t bytesPerSecond);
    void AnimateTitle();
    void ResetSpeedAndTime();
    // Closes the details panel when one is shown.
    void ClosePopup();
    PreDlcPopupForm* Popup() const;

    int32_t phase = PreDlcPhaseChecking;
    int32_t savedPhase = PreDlcPhaseChecking;
    int32_t dotCount = 0;
    std::string sizeText = "(--/--)";
    std::string timeText = "--:--:--";
    std::string speedText = "0KB/S";
    int64_t totalBytes = 0;
    int64_t doneBytes = 0;
    int32_t remainingSeconds = 0;
    int32_t speed = 0;

private:
    // The update runs, the downloads are paused or the phase says paused.
    bool IsHeldUp() const;
    void SetButtonClass(const char* className);
    const char* RunningTitleId() const;
    bool OnControlClick(const kit::Event& event);
    bool OnHintHover(const kit::Event& event);
    bool OnHintLeave(const kit::Event& event);

    kit::Label* textTitle_ = nullptr;
    kit::Label* textInfo_ = nullptr;
    kit::Progress* progress_ = nullptr;
    kit::Button* button_ = nullptr;
    kit::Box* boxHint_ = nullptr;
    platform::WindowHandle popup_ = platform::kNoWindow;
};

// Page 3: the pre-download is complete; its texts come from the skin.
class TabPreDlcFinish : public TabPreDlc {
public:
    void ReportStatusToGame() override;
};

// Creates the four pages in the page box from their templates, initialises them and shows page 0.
void BuildPreDlcPages(kit::TabBox& tabBox);
// Uninit of every page in index order, then the pages are removed.
void ClearPreDlcPages(kit::TabBox& tabBox);
// The current page, when it is a pre-download page.
TabPreDlc* CurrentPreDlcPage(const kit::TabBox& tabBox);
// The download page when it is the current page.
TabPreDlcDownload* CurrentDownloadPage(const kit::TabBox& tabBox);
// Page 2 when it is the download page.
TabPreDlcDownload* DownloadPageOf(const kit::TabBox& tabBox);

// The main window's handling of the pre-download messages over its page box.
// MSG_PREDLC_PAGE: 0 to 3 select that page; then the current page refreshes with the phase.
void ShowPreDlcPage(kit::TabBox& tabBox, int64_t page, int32_t phase);
// MSG_PREDLC_TICK: the download page animates its title; any other page closes page 2's details panel.
void TickPreDlcPages(kit::TabBox& tabBox);
// Answers to the game client's three queries (a missing page box answers with status 0 and zeros).
void AnswerPreDlcQuery(const kit::TabBox* tabBox);
void AnswerProgressQuery(const kit::TabBox* tabBox);
void AnswerSpeedQuery(const kit::TabBox* tabBox);

// The percent text of the download page: "33%", or "%33" in Turkish.
std::string PercentText(int percent, bool turkish);

}  // namespace MainComponents
