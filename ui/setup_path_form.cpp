/*
 * Runs the install-folder dialog. BuildWindow sends every click in the window to one handler and
 * shows the stored game folder with its drive's free space. Change opens a folder picker at the
 * folder holding the game folder; the parent picked there is joined with the default folder name,
 * checked, saved into the launcher data and shown. Confirm and cancel close with result 1 or 0,
 * and a shared closing_ flag lets only the first of them act and makes later picks do nothing.
 */
#include "ui/setup_path_form.h"

#include <filesystem>

#include "core/launcher_data.h"
#include "core/settings_files.h"
#include "core/window_messages.h"
#include "kit/model/language_table.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"
#include "kit/view/folder_picker.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

// Appended to every chosen parent by InstallFolderIn.
constexpr const char* kDefaultFolderName = "Varneth Game";
// The space the game needs, as shown, and the free space below which the line turns red.
constexpr const char* kNeededSpaceText = " 8.00G";
constexpr uint64_t kLowSpaceBytes = 8589934592ull;

std::string SpaceLine(const char* textId, const std::string& size) {
    // The size text fills the language text's placeholder.
    return kit::FillPlaceholders(kit::LanguageTable::Current().GetText(textId), {size});
}

// The text id of why the game cannot go into folder, made from the chosen one; null when it can.
const char* RefusalOf(const std::string& chosen, const std::string& folder) {
    // The picker offers existing folders only: a missing one is a name that did not survive the way here.
    if (!DirectoryExists(chosen)) return "STRING_ERROR_FOLDER_NAME";
    // Checks the composed game folder, not the parent that was picked.
    if (IsLauncherWorkFolder(folder)) return "STRING_ERROR_LAUNCHER_FOLDER";
    return nullptr;
}

}  // namespace

std::string SetupPathForm::InstallFolderIn(const std::string& parent) {
    // Examples: "/games/" and "/games" both give "/games/" followed by the default name, and an
    // empty parent gives "/" followed by the name.
    if (!parent.empty() && parent.back() == '/') return parent + kDefaultFolderName;
    return parent + "/" + kDefaultFolderName;
}

void SetupPathForm::BuildWindow() {
    // Without a loaded skin nothing is bound, and the three labels stay null.
    if (Window() == nullptr || Window()->Root() == nullptr) return;
    // One bubbled handler on the root serves every button, telling them apart by name.
    Window()->Root()->AttachBubbledEvent(kit::EventType::Click,
                                         [this](const kit::Event& event) { return OnClick(event); });
    pathLabel_ = Find<kit::Label>("text_set_path");
    needSpaceLabel_ = Find<kit::Label>("lable_need_space");
    freeSpaceLabel_ = Find<kit::Label>("lable_free_space");
    // With chosen false the stored folder is shown as it is: not composed, not checked, not saved.
    ShowInstallPath(LauncherData::Instance().GameFolder(), false);
}

bool SetupPathForm::OnClick(const kit::Event& event) {
    if (event.sender == nullptr) return true;
    const std::string& name = event.sender->Name();
    if (name == "btn_ok") OnConfirm();
    else if (name == "btn_change") OnChangeClick();
    else if (name == "btn_close") OnCancel();
    return true;
}

bool SetupPathForm::OnKeyDownMessage(int key) {
    if (key == kit::kKeyEscape) OnCancel();
    else if (key == kit::kKeyReturn) OnConfirm();
    return false;
}

bool SetupPathForm::OnSystemCommand(kit::SystemCommand command) {
    // Only Close is taken over and turned into a cancel; every other command returns false.
    if (command != kit::SystemCommand::Close) return false;
    OnCancel();
    return true;
}

void SetupPathForm::OnConfirm() {
    // The first confirm or cancel sets closing_, so a repeat key or click cannot close twice.
    if (closing_) return;
    closing_ = true;
    CloseWithResult(1);
}

void SetupPathForm::OnCancel() {
    if (closing_) return;
    closing_ = true;
    CloseWithResult(0);
}

namespace {

// The folder that holds the game folder: the picker opens there, so that choosing it as it stands composes the
// same game folder again rather than one inside it.
std::string HolderOf(const std::string& gameFolder) {
    // Example: "/a/b/" normalises to a path with no filename, loses the trailing separator to
    // become "/a/b", and then gives "/a"; "/a/b" gives "/a" straight away.
    std::filesystem::path folder = std::filesystem::path(gameFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.parent_path().string();
}

}  // namespace

void SetupPathForm::OnChangeClick() {
    if (closing_) return;
    kit::PickFolder(
        this, kit::LanguageTable::Current().GetText("STRING_SELECT_PATH"),
        HolderOf(LauncherData::Instance().GameFolder()),
        ToWeakFunction<int, const std::string&>([this](int ok, const std::string& path) { OnFolderChosen(ok, path); }));
}

void SetupPathForm::OnFolderChosen(int ok, const std::string& path) {
    // Nothing happens when no folder was taken or when the dialog is already closing.
    if (ok == 0 || closing_) return;
    ShowInstallPath(path, true);
}

void SetupPathForm::ShowInstallPath(const std::string& path, bool chosen) {
    LauncherData& data = LauncherData::Instance();
    uint64_t totalBytes = 0, freeBytes = 0;
    // The space is read for the given path, which for a pick is the parent, since the composed
    // folder may not exist yet.
    if (!GetDiskSpace(path, totalBytes, freeBytes)) {
        data.ShowMsgBox(Handle(), "STRING_ERROR_NOTICE", "STRING_ERROR_INVALID_DISKSPACE", "", "STRING_CONFIRM",
                        nullptr);
        return;
    }
    std::string folder = chosen ? InstallFolderIn(path) : path;
    if (const char* refusal = chosen ? RefusalOf(path, folder) : nullptr) {
        data.ShowMsgBox(Handle(), "STRING_ERROR_NOTICE", refusal, "", "STRING_CONFIRM", nullptr);
        return;
    }
    // A chosen folder is saved at once, before the dialog is confirmed or cancelled.
    if (chosen) {
        data.SetGameFolder(folder);
        data.SaveEnvConfig();
        data.LoadGameVersion();
        data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    }
    if (pathLabel_ != nullptr) pathLabel_->SetText(folder);
    ShowSpace(freeBytes);
}

void SetupPathForm::ShowSpace(uint64_t freeBytes) {
    if (needSpaceLabel_ != nullptr) needSpaceLabel_->SetText(SpaceLine("STRING_INSTALL_NEED_SPACE", kNeededSpaceText));
    if (freeSpaceLabel_ != nullptr) {
        freeSpaceLabel_->SetText(SpaceLine("STRING_INSTALL_FREE_SPACE", FormatSize(freeBytes)));
        // The colour is set as an attribute and the label is invalidated so that it redraws with
        // it.
        freeSpaceLabel_->SetAttribute("normaltextcolor", freeBytes < kLowSpaceBytes ? "red" : "graya2");
        freeSpaceLabel_->Invalidate();
    }
}
