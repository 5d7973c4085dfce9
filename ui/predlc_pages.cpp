/*
 * Builds the main window's pre-download tab box as four pages (none, offer, running download and
 * finished), each filled from its skin template, and drives them from the messages MainForm
 * forwards. ShowPreDlcPage selects a page by index and refreshes it with the phase. The download
 * page keeps the last progress, speed and phase so it can answer the game's queries and feed a
 * hover popup, which it tracks only by window handle. Each page reports its own status to the game
 * window through SendStatusToGame. The offer page starts a job directly when a temporary map
 * exists, and otherwise only after a modal confirmation.
 */
#include "ui/predlc_pages.h"

#include <memory>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "kit/view/form.h"
#include "ui/main_form.h"
#include "ui/predlc_form.h"
#include "ui/predlc_popup_form.h"
#include "util/strings.h"

namespace MainComponents {
namespace {

// Each call reads a fresh run status, so checks made before and after a modal form can differ.
RunStatus CurrentRunStatus() { return LauncherData::Instance().GetRunStatus(); }

// A class change must not resize the button: the classes size it themselves.
void ChangeClassKeepingSize(kit::Button& button, const char* className) {
    // The size is read before the class change and fixed again afterwards.
    kit::Length width = button.Width();
    kit::Length height = button.Height();
    button.SetClass(className);
    button.SetFixedWidth(width);
    button.SetFixedHeight(height);
}

// Indexed by dotCount, which cycles from 0 to 3, so the running title grows by one dot per tick
// and then starts bare again.
const char* const kDotSuffixes[] = {"", ".", "..", "..."};

}  // namespace

TabPreDlc::~TabPreDlc() {
    InvalidateWeakCallbacks();
    tabBox = nullptr;
}

// The base page is the empty one, so it reports no pre-download.
void TabPreDlc::ReportStatusToGame() { SendStatusToGame(PreDlcStatusNone); }

void TabPreDlc::SendStatusToGame(PreDlcStatus status) {
    LauncherData::Instance().SendToGameWindow(MSG_PREDLC_STATUS, 0, static_cast<uint64_t>(status));
}

std::string TabPreDlc::LanguageText(const char* id) const {
    const kit::Skin* skin = GetSkin();
    // A page without a skin falls back to the current language table.
    return skin != nullptr ? skin->Language().GetText(id) : kit::LanguageTable::Current().GetText(id);
}

void TabPreDlc::ShowOccupiedNotice() {
    LauncherData::Instance().ShowMsgBox(platform::kNoWindow, "STRING_ERROR_NOTICE", "STRING_ERROR_DLC_OCCUPIED", "",
                                        "STRING_CONFIRM", nullptr);
}

// ---- page 1: the offer

void TabPreDlcBefore::Init() {
    textInfo_ = Find<kit::Label>("text_info");
    button_ = Find<kit::Button>("btn_download_ctrl");
    if (button_ != nullptr) {
        button_->AttachEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnDownloadClick(event); });
    }
    // Init shows the offer at once; Refresh ignores the phase on this page.
    Refresh(PreDlcPhaseChecking);
}

void TabPreDlcBefore::Uninit() {
    textInfo_ = nullptr;
    button_ = nullptr;
}

void TabPreDlcBefore::Refresh(int32_t) {
    // Nothing is shown until both controls were found.
    if (textInfo_ == nullptr || button_ == nullptr) return;
    button_->SetEnabled(true);
    // With a temporary pre-download map, the continue class and text are shown, and otherwise the
    // download ones. Either way the button is re-enabled, undoing StartJob's disable.
    if (LauncherData::Instance().HasTmpPreDownloadMap()) {
        ChangeClassKeepingSize(*button_, "btn_continue_predlc");
        textInfo_->SetTextId("STRING_PREDLC_CONTINUE");
    } else {
        ChangeClassKeepingSize(*button_, "btn_download_predlc");
        textInfo_->SetTextId("STRING_PREDLC_BEFORE");
    }
}

void TabPreDlcBefore::ReportStatusToGame() { SendStatusToGame(PreDlcStatusBefore); }

bool TabPreDlcBefore::OnDownloadClick(const kit::Event& event) {
    // Only clicks sent by this page's button act, and every path returns true.
    if (button_ == nullptr || event.sender != button_) return true;
    LauncherData& data = LauncherData::Instance();
    if (IsRunBusy(CurrentRunStatus())) {
        ShowOccupiedNotice();
        return true;
    }
    // With a temporary map, the job starts at once, without the confirmation form.
    if (data.HasTmpPreDownloadMap()) {
        StartJob();
        return true;
    }
    kit::Form* main = kit::Form::FromHandle(data.mainWindow);
    // The confirmation is modal over the main window, so nothing is asked while no main window is
    // registered.
    if (main == nullptr) return true;
    auto* form = new PreDlcForm(ToWeakFunction<int>([this](int result) { OnPreDlcFormResult(result); }));
    // A form that ShowModal did not take is deleted here.
    if (!form->ShowModal(main, nullptr)) delete form;
    return true;
}

void TabPreDlcBefore::OnPreDlcFormResult(int result) {
    // 0 is the cancel answer and starts nothing.
    if (result == 0) return;
    // The run status is checked again because it can change while the form is open.
    if (IsRunBusy(CurrentRunStatus())) {
        ShowOccupiedNotice();
        return;
    }
    StartJob();
    LauncherData::Instance().ReportLauncherStep("", "", "", "", "pre_install", false);
}

void TabPreDlcBefore::StartJob() {
    // The button stays disabled until a later Refresh or class change enables it.
    if (button_ != nullptr) button_->SetEnabled(false);
    LauncherData& data = LauncherData::Instance();
    data.SetPreDownloadEnabled(true);
    data.StartPreDownload();
}

// ---- page 2: the running pre-download

void TabPreDlcDownload::Init() {
    textTitle_ = Find<kit::Label>("text_title");
    // The page starts in the checking state: the checking title, an empty info text and an empty
    // bar.
    if (textTitle_ != nullptr) textTitle_->SetText(LanguageText("STRING_CHECK_ASSET"));
    textInfo_ = Find<kit::Label>("text_info");
    if (textInfo_ != nullptr) textInfo_->SetText("");
    progress_ = Find<kit::Progress>("progress");
    if (progress_ != nullptr) progress_->SetValue(0);
    button_ = Find<kit::Button>("btn_download_ctrl");
    if (button_ != nullptr) {
        button_->AttachEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnControlClick(event); });
    }
    boxHint_ = Find<kit::Box>("box_hint");
    if (boxHint_ != nullptr) {
        // The box belongs to the page, so these handlers go with it.
        boxHint_->AttachEvent(kit::EventType::MouseHover,
                              [this](const kit::Event& event) { return OnHintHover(event); });
        boxHint_->AttachEvent(kit::EventType::MouseLeave,
                              [this](const kit::Event& event) { return OnHintLeave(event); });
    }
}

void TabPreDlcDownload::Uninit() {
    ClosePopup();
    // Both phases go back to checking and the dots to zero, so the page keeps no state from the
    // run that ended.
    phase = PreDlcPhaseChecking;
    savedPhase = PreDlcPhaseChecking;
    textTitle_ = nullptr;
    textInfo_ = nullptr;
    progress_ = nullptr;
    button_ = nullptr;
    boxHint_ = nullptr;
    dotCount = 0;
}

bool TabPreDlcDownload::IsHeldUp() const {
    RunStatus status = CurrentRunStatus();
    // Held up covers a busy run, a paused download and any negative phase. For example, phase -1
    // with an idle, unpaused run is still held up.
    return IsRunBusy(status) || status.downloadPaused || phase < 0;
}

const char* TabPreDlcDownload::RunningTitleId() const {
    // Any phase other than checking shows the download title.
    return phase != PreDlcPhaseChecking ? "STRING_PREDLC_DOWNLOAD" : "STRING_CHECK_ASSET";
}

void TabPreDlcDownload::SetButtonClass(const char* className) {
    // Each class change also re-enables the button that OnControlClick disabled.
    button_->SetEnabled(true);
    ChangeClassKeepingSize(*button_, className);
}

void TabPreDlcDownload::Refresh(int32_t newPhase) {
    if (button_ == nullptr) return;
    // A negative phase resets the shown speed and remaining time to their placeholders.
    if (newPhase < 0) ResetSpeedAndTime();
    phase = newPhase;
    // savedPhase follows, so a later resume in ShowPaused returns to this phase.
    savedPhase = newPhase;
    const bool heldUp = IsHeldUp();
    // The button offers continue while the download is held up and pause while it runs.
    SetButtonClass(heldUp ? "btn_continue_predlc" : "btn_pause_predlc");
    if (textTitle_ != nullptr) textTitle_->SetText(LanguageText(heldUp ? "STRING_PREDLC_PAUSE" : RunningTitleId()));
}

void TabPreDlcDownload::ReportStatusToGame() {
    SendStatusToGame(IsHeldUp() ? PreDlcStatusPaused : PreDlcStatusDownloading);
}

std::string PercentText(int percent, bool turkish) {
    return turkish ? "%" + std::to_string(percent) : std::to_string(percent) + "%";
}

void TabPreDlcDownload::ShowProgress(int64_t total, int64_t done) {
    totalBytes = total;
    doneBytes = done;
    // The totals are stored even when done exceeds total, so the game's progress query sees them,
    // but the shown values keep their last state.
    if (total < done) return;
    // A total of 0 counts as complete. For example, 50 of 200 bytes gives 25.0, shown as "25%", or
    // "%25" in Turkish; the int cast truncates, so 99.9 shows as 99.
    const float percent = total > 0 ? static_cast<float>(done) * 100.0f / static_cast<float>(total) : 100.0f;
    const kit::Skin* skin = GetSkin();
    const bool turkish = skin != nullptr && skin->LanguageCode() == "tr";
    if (textInfo_ != nullptr) textInfo_->SetText(PercentText(static_cast<int>(percent), turkish));
    if (progress_ != nullptr) progress_->SetValue(percent);
    // The size text is kept so that a popup opened later starts with it.
    sizeText = "(" + FormatSize(static_cast<uint64_t>(done)) + "/" + FormatSize(static_cast<uint64_t>(total)) + ")";
    if (PreDlcPopupForm* popup = Popup()) popup->UpdateSize(sizeText);
}

void TabPreDlcDownload::ShowPaused(int64_t paused) {
    LauncherData& data = LauncherData::Instance();
    // LauncherData's pre-download pause flag is synced from the run status first, even when the
    // page has no button.
    data.SetPreDownloadPaused(data.GetRunStatus().downloadPaused);
    if (button_ == nullptr) return;
    PreDlcStatus status = PreDlcStatusDownloading;
    // Only the value 1 pauses. The phase before the pause is saved and is restored on any other
    // value.
    if (paused == 1) {
        SetButtonClass("btn_continue_predlc");
        savedPhase = phase;
        phase = PreDlcPhasePaused;
        if (textTitle_ != nullptr) textTitle_->SetText(LanguageText("STRING_PREDLC_PAUSE"));
        ResetSpeedAndTime();
        status = PreDlcStatusPaused;
    } else {
        SetButtonClass("btn_pause_predlc");
        phase = savedPhase;
        if (textTitle_ != nullptr) textTitle_->SetText(LanguageText(RunningTitleId()));
    }
    SendStatusToGame(status);
}

void TabPreDlcDownload::ShowSpeed(int32_t seconds, int32_t bytesPerSecond) {
    remainingSeconds = seconds;
    speed = bytesPerSecond;
    // The texts are kept for a popup opened later; the raw values serve the game's speed query.
    timeText = FormatDuration(seconds);
    speedText = FormatSize(static_cast<uint64_t>(static_cast<int64_t>(bytesPerSecond))) + "/S";
    if (PreDlcPopupForm* popup = Popup()) popup->UpdateTimeAndSpeed(timeText, speedText);
}

void TabPreDlcDownload::AnimateTitle() {
    // No dots are added while held up, so the paused title stays as it is.
    if (IsHeldUp()) return;
    dotCount = (dotCount + 1) % 4;
    if (textTitle_ != nullptr) textTitle_->SetText(LanguageText(RunningTitleId()) + kDotSuffixes[dotCount]);
}

void TabPreDlcDownload::ResetSpeedAndTime() {
    speedText = "0KB/S";
    timeText = "--:--:--";
    if (PreDlcPopupForm* popup = Popup()) popup->UpdateTimeAndSpeed(timeText, speedText);
}

PreDlcPopupForm* TabPreDlcDownload::Popup() const {
    // Only the handle is stored, and the window is looked up on each use; null comes back when the
    // lookup finds no PreDlcPopupForm.
    return dynamic_cast<PreDlcPopupForm*>(kit::Form::FromHandle(popup_));
}

void TabPreDlcDownload::ClosePopup() {
    if (PreDlcPopupForm* popup = Popup()) popup->CloseWithResult(1);
    // The handle is cleared whether or not a popup was found.
    popup_ = platform::kNoWindow;
}

bool TabPreDlcDownload::OnControlClick(const kit::Event& event) {
    if (button_ == nullptr || event.sender != button_) return true;
    RunStatus status = CurrentRunStatus();
    if (IsRunBusy(status)) {
        ShowOccupiedNotice();
        return true;
    }
    button_->SetEnabled(false);
    LauncherData& data = LauncherData::Instance();
    // A running pre-download is toggled between paused and running; in any other phase the
    // pre-download is enabled and started unpaused.
    if (status.preDownloadPhase == PreDownloadDownloading) {
        data.TogglePause();
        return true;
    }
    data.SetPreDownloadPaused(false);
    data.SetPreDownloadEnabled(true);
    data.StartPreDownload();
    return true;
}

bool TabPreDlcDownload::OnHintHover(const kit::Event& event) {
    // Hover and leave count only when the sender lies inside box_hint. Both handlers return false,
    // leaving the event unconsumed.
    if (boxHint_ == nullptr || event.sender == nullptr || !event.sender->IsInside(boxHint_)) return false;
    // Only one popup exists at a time, and it is placed by the tab box's rectangle.
    if (Popup() != nullptr || tabBox == nullptr) return false;
    auto* popup = new PreDlcPopupForm();
    // The handle is kept only when ShowAt succeeds; a popup that fails to show is deleted here.
    if (popup->ShowAt(tabBox->GetRect(), sizeText, timeText, speedText)) popup_ = popup->Handle();
    else delete popup;
    return false;
}

bool TabPreDlcDownload::OnHintLeave(const kit::Event& event) {
    if (boxHint_ == nullptr || event.sender == nullptr || !event.sender->IsInside(boxHint_)) return false;
    ClosePopup();
    return false;
}

// ---- page 3: finished

void TabPreDlcFinish::ReportStatusToGame() { SendStatusToGame(PreDlcStatusFinished); }

// ---- the page box

namespace {

template <class Page>
void AddPage(kit::TabBox& tabBox, const char* templatePath) {
    auto page = std::make_unique<Page>();
    // tabBox is set before the template fill and Init, and Init runs only after the box has taken
    // the page.
    page->tabBox = &tabBox;
    if (const kit::Skin* skin = tabBox.GetSkin()) kit::FillFromTemplate(*skin, *page, templatePath);
    Page* added = tabBox.Add(std::move(page));
    added->Init();
}

}  // namespace

void BuildPreDlcPages(kit::TabBox& tabBox) {
    // The add order gives the indices that ShowPreDlcPage and DownloadPageOf use as PreDlcPage
    // values, so it has to match them.
    AddPage<TabPreDlc>(tabBox, "main/tab_predlc_none.xml");
    AddPage<TabPreDlcBefore>(tabBox, "main/tab_predlc_before.xml");
    AddPage<TabPreDlcDownload>(tabBox, "main/tab_predlc_download.xml");
    AddPage<TabPreDlcFinish>(tabBox, "main/tab_predlc_finish.xml");
    tabBox.SelectItem(PreDlcPageNone);
}

void ClearPreDlcPages(kit::TabBox& tabBox) {
    // Every page is uninitialized before any is removed, which also closes the download page's
    // popup.
    for (std::size_t i = 0; i < tabBox.Count(); ++i) {
        if (auto* page = dynamic_cast<TabPreDlc*>(tabBox.ItemAt(i))) page->Uninit();
    }
    tabBox.RemoveAll();
}

TabPreDlc* CurrentPreDlcPage(const kit::TabBox& tabBox) {
    // No selection gives null.
    if (tabBox.CurSel() < 0) return nullptr;
    return dynamic_cast<TabPreDlc*>(tabBox.ItemAt(static_cast<std::size_t>(tabBox.CurSel())));
}

TabPreDlcDownload* CurrentDownloadPage(const kit::TabBox& tabBox) {
    return dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage(tabBox));
}

TabPreDlcDownload* DownloadPageOf(const kit::TabBox& tabBox) {
    // The download page is found at its fixed index whether or not it is selected.
    return dynamic_cast<TabPreDlcDownload*>(tabBox.ItemAt(PreDlcPageDownload));
}

void ShowPreDlcPage(kit::TabBox& tabBox, int64_t page, int32_t phase) {
    // A page index outside None to Finish keeps the current selection, and that page is still
    // refreshed with the phase.
    if (page >= PreDlcPageNone && page <= PreDlcPageFinish) tabBox.SelectItem(static_cast<int>(page));
    if (TabPreDlc* current = CurrentPreDlcPage(tabBox)) current->Refresh(phase);
}

void TickPreDlcPages(kit::TabBox& tabBox) {
    // The selected download page animates its title; when another page is selected, the hidden
    // download page's popup is closed.
    if (TabPreDlcDownload* download = CurrentDownloadPage(tabBox)) {
        download->AnimateTitle();
    } else if (TabPreDlcDownload* hidden = DownloadPageOf(tabBox)) {
        hidden->ClosePopup();
    }
}

void AnswerPreDlcQuery(const kit::TabBox* tabBox) {
    TabPreDlc* current = tabBox != nullptr ? CurrentPreDlcPage(*tabBox) : nullptr;
    // Without a tab box or a selected page, the game is told there is no pre-download.
    if (current != nullptr) current->ReportStatusToGame();
    else LauncherData::Instance().SendToGameWindow(MSG_PREDLC_STATUS, 0, PreDlcStatusNone);
}

void AnswerProgressQuery(const kit::TabBox* tabBox) {
    TabPreDlcDownload* download = tabBox != nullptr ? CurrentDownloadPage(*tabBox) : nullptr;
    // Both values are 0 unless the download page is the one selected.
    uint64_t total = download != nullptr ? static_cast<uint64_t>(download->totalBytes) : 0;
    uint64_t done = download != nullptr ? static_cast<uint64_t>(download->doneBytes) : 0;
    LauncherData::Instance().SendToGameWindow(MSG_PREDLC_PROGRESS, total, done);
}

void AnswerSpeedQuery(const kit::TabBox* tabBox) {
    TabPreDlcDownload* download = tabBox != nullptr ? CurrentDownloadPage(*tabBox) : nullptr;
    RunStatus status = CurrentRunStatus();
    // These are IsHeldUp's conditions inverted: only a live download reports its time and speed,
    // and otherwise both are 0.
    bool live = download != nullptr && !IsRunBusy(status) && !status.downloadPaused && download->phase >= 0;
    uint64_t seconds = live ? static_cast<uint64_t>(static_cast<int64_t>(download->remainingSeconds)) : 0;
    uint64_t bytesPerSecond = live ? static_cast<uint64_t>(static_cast<int64_t>(download->speed)) : 0;
    LauncherData::Instance().SendToGameWindow(MSG_PREDLC_SPEED, seconds, bytesPerSecond);
}

}  // namespace MainComponents

// ---- the main window's side

using namespace MainComponents;

void MainForm::BuildPreDlcTabs() {
    tabPreDlc = Find<kit::TabBox>("tab_predlc");
    if (tabPreDlc != nullptr) BuildPreDlcPages(*tabPreDlc);
}

// Callers have to make sure tabPreDlc is not null, as OnCloseMessage does.
void MainForm::ClearPreDlcTabs() { ClearPreDlcPages(*tabPreDlc); }

void MainForm::OnPreDlcPage(std::uint64_t wParam, std::uint64_t lParam) {
    // Both message parameters are narrowed to 32 bits before use.
    if (tabPreDlc != nullptr) ShowPreDlcPage(*tabPreDlc, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
}

void MainForm::OnPreDlcTick() {
    if (tabPreDlc != nullptr) TickPreDlcPages(*tabPreDlc);
}

void MainForm::ShowPreDlcDownloadSpeed(std::uint64_t wParam, std::uint64_t lParam) {
    // Speed, progress and pause reach only a selected download page; on any other page they are
    // dropped.
    TabPreDlcDownload* page = tabPreDlc != nullptr ? CurrentDownloadPage(*tabPreDlc) : nullptr;
    if (page != nullptr) page->ShowSpeed(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
}

void MainForm::ShowPreDlcDownloadProgress(std::uint64_t wParam, std::uint64_t lParam) {
    TabPreDlcDownload* page = tabPreDlc != nullptr ? CurrentDownloadPage(*tabPreDlc) : nullptr;
    if (page != nullptr) page->ShowProgress(static_cast<int64_t>(wParam), static_cast<int64_t>(lParam));
}

void MainForm::ShowPreDlcDownloadPaused(std::uint64_t lParam) {
    TabPreDlcDownload* page = tabPreDlc != nullptr ? CurrentDownloadPage(*tabPreDlc) : nullptr;
    if (page != nullptr) page->ShowPaused(static_cast<int64_t>(lParam));
}

void MainForm::AnswerGamePreDlcQuery() { AnswerPreDlcQuery(tabPreDlc); }

void MainForm::AnswerGameProgressQuery() { AnswerProgressQuery(tabPreDlc); }

void MainForm::AnswerGameSpeedQuery() { AnswerSpeedQuery(tabPreDlc); }
