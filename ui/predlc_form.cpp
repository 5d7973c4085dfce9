/*
 * Fills the pre-download confirmation with the needed size from the LauncherData snapshot and the
 * free space of the pre-download folder's disk. It mirrors the rows for Arabic and turns clicks,
 * Esc, Enter and the system close into a single answer. Answer closes the window and then posts
 * the result to the UI thread, so the callback runs after the close.
 */
#include "ui/predlc_form.h"

#include <cstdint>

#include "core/launcher_data.h"
#include "kit/base/thread_manager.h"
#include "kit/model/skin.h"
#include "kit/model/text_controls.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

void PreDlcForm::BuildWindow() {
    if (kit::Box* root = Window()->Root()) {
        root->AttachBubbledEvent(kit::EventType::Click, [this](const kit::Event& event) { return OnClick(event); });
    }
    textSizeValue_ = Find<kit::Label>("text_size_value");
    textSpaceValue_ = Find<kit::Label>("text_space_value");
    // Both values start empty, so a value that ShowSpace cannot fill stays blank rather than
    // keeping the skin's text.
    if (textSizeValue_ != nullptr) textSizeValue_->SetText("");
    if (textSpaceValue_ != nullptr) textSpaceValue_->SetText("");
    if (Window()->GetSkin().LanguageCode() == "ar") {
        MirrorRow("size_box", "text_size_title");
        MirrorRow("space_box", "text_space_title");
    }
    ShowSpace();
}

void PreDlcForm::MirrorRow(const char* rowName, const char* titleName) {
    auto* row = Find<kit::Box>(rowName);
    kit::Control* title = FindControl(titleName);
    // Only a title that is a direct child of its row is moved; if any piece is missing, the row
    // stays as the skin laid it out.
    if (row == nullptr || title == nullptr || title->Parent() != row) return;
    row->SetHorAlign(kit::HAlign::Right);
    // Count() - 1 is the last slot, so a row of title then value becomes value then title, aligned
    // right.
    row->MoveChild(title, row->Count() - 1);
}

void PreDlcForm::ShowSpace() {
    if (textSizeValue_ != nullptr)
        textSizeValue_->SetText(FormatSize(LauncherData::Instance().Snapshot().preDownloadSize));
    uint64_t total = 0;
    uint64_t free = 0;
    // When GetDiskSpace fails, the free-space label stays empty; total is filled but never shown.
    if (textSpaceValue_ != nullptr && GetDiskSpace(GetPreDownloadDir(), total, free)) {
        textSpaceValue_->SetText(FormatSize(free));
    }
}

bool PreDlcForm::OnSystemCommand(kit::SystemCommand command) {
    if (command != kit::SystemCommand::Close) return false;
    OnCancel();
    return true;
}

bool PreDlcForm::OnKeyDownMessage(int key) {
    if (key == kit::kKeyEscape) OnCancel();
    else if (key == kit::kKeyReturn) OnConfirm();
    return false;
}

bool PreDlcForm::OnClick(const kit::Event& event) {
    const std::string& name = event.sender != nullptr ? event.sender->Name() : std::string();
    if (name == "btn_confirm") OnConfirm();
    else if (name == "btn_cancel" || name == "btn_close") OnCancel();
    return true;
}

void PreDlcForm::Answer(int result) {
    // The first call wins: any later call, whatever its result, does nothing.
    if (answered_) return;
    answered_ = true;
    // The window closes with 0 whatever the answer; the real result travels only through the
    // posted callback.
    CloseWithResult(0);
    if (resultCallback_) {
        // The callback is captured by copy, so the posted task does not read this form's members
        // when it runs.
        kit::ThreadManager::PostTask(kit::kThreadUi, [callback = resultCallback_, result] { callback(result); });
    }
}
