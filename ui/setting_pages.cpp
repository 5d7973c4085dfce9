/*
 * Builds the three pages of the settings window: each page's Init stores its owning form, finds
 * its controls by name, seeds them from the form's working copy of the settings or from the
 * launcher data, and attaches handlers. Those handlers either write edits back into that copy or
 * start launcher actions such as picking the game folder, repairing or updating. Refresh
 * recomputes button states and texts from the launcher's run status. Uninit clears the control
 * pointers and then the form pointer, so any handler that checks CanAct stops acting.
 * MainForm::RefreshSettingPages lets the main window push a refresh into an open settings window.
 */
#include "ui/setting_pages.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "core/launcher_data.h"
#include "core/run_status.h"
#include "core/settings_files.h"
#include "core/window_messages.h"
#include "download/telemetry_actions.h"
#include "kit/model/language_table.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"
#include "kit/view/folder_picker.h"
#include "ui/main_form.h"
#include "ui/running_game.h"
#include "ui/setting_form.h"

namespace SettingComponents {
namespace {

// Bounds of a committed speed. While typing, the field is capped only from above, so any value
// from 0 to 10240 can stand there until it is committed.
constexpr int kMinSpeed = 100;
constexpr int kMaxSpeed = 10240;

// The leading digits as a number, held at kMaxSpeed + 1 once beyond the range (a pasted text may
// hold any number of digits); nothing when the text does not begin with a digit.
std::optional<int> LeadingNumber(const std::string& text) {
    // A text such as "abc" or "-5" gives nothing, and the callers turn that into 0.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at each step keeps the sum far from int overflow, since value never passes
        // 10241. Example: "99999" gives 9, 99, 999, 9999, then 99999 capped to 10241.
        value = std::min(value * 10 + (c - '0'), kMaxSpeed + 1);
    }
    // Digits after the first non-digit are ignored, so "12ab34" gives 12.
    return value;
}

// A game run on the game's files (types 1 to 5) is under way.
bool GameRunActive(const RunStatus& status) { return status.stateMode != 0 && IsRunBusy(status); }

// Looks the id up in the language that is current at call time, not in the one active when the
// page was built.
std::string Text(const char* id) { return kit::LanguageTable::Current().GetText(id); }

template <class T>
T* FindIn(kit::Box& box, const char* name) {
    return box.Find<T>(name);
}

void SetToolTipIdOf(kit::Box& box, const char* name, const char* textId) {
    // A missing control is skipped, so a skin without the tip icon still loads.
    if (kit::Control* control = box.FindSubControl(name)) control->SetToolTipId(textId);
}

// A click handler that acts only for its own control.
kit::EventHandler OnOwnClick(kit::Control* own, std::function<void()> action) {
    // Events from other controls pass through untouched, and the handler returns true either way.
    return [own, action = std::move(action)](const kit::Event& event) {
        if (event.sender == own) action();
        return true;
    };
}

}  // namespace

int CommitSpeedText(const std::string& text) {
    // An emptied field commits the minimum. Examples: "" and "50" give 100, "20000" gives 10240
    // through the 10241 cap, and "x" gives 0 and then 100.
    if (text.empty()) return kMinSpeed;
    return std::clamp(LeadingNumber(text).value_or(0), kMinSpeed, kMaxSpeed);
}

std::string TypedSpeedText(const std::string& text) {
    if (text.empty()) return text;
    // Only the upper bound applies while typing, so a user can pass through "1" and "10" on the
    // way to "1000". A non-digit start becomes "0", and "12a" shows "12".
    return std::to_string(std::min(LeadingNumber(text).value_or(0), kMaxSpeed));
}

void TabPage::Init(const std::string& name, SettingForm* owner) {
    SetName(name);
    form = owner;
}

void TabPage::Uninit() { form = nullptr; }

// Handlers that open dialogs or start work test this first, so a click after Uninit or while the
// window closes does nothing.
bool TabPage::CanAct() const { return form != nullptr && !form->IsClosing(); }

// ---- General settings ----

void TabPageNormal::Init(const std::string& name, SettingForm* owner) {
    // The base Init must run first, because the lines below read form->EnvCopy().
    TabPage::Init(name, owner);
    SetToolTipIdOf(*this, "speed_tip", "STRING_DOWNLOAD_LIMIT_TIP");
    SetToolTipIdOf(*this, "predlc_speed_tip", "STRING_PREDLC_LIMIT_TIP");
    // Controls are seeded from the form's working copy, the same object the handlers below write
    // into.
    EnvConfig& copy = form->EnvCopy();

    autoStartBox = FindIn<kit::CheckBox>(*this, "checkbox_start");
    if (autoStartBox != nullptr) {
        // The seeding runs before any handler is attached, so this first selection cannot write
        // back into the copy.
        autoStartBox->Selected(copy.automaticStart, false);
        kit::CheckBox* box = autoStartBox;
        // A factory: set(true) and set(false) give the Select and Unselect handlers, which both
        // write automaticStart.
        auto set = [this, box](bool on) {
            return [this, box, on](const kit::Event& event) {
                if (event.sender == box) form->EnvCopy().automaticStart = on;
                return true;
            };
        };
        autoStartBox->AttachEvent(kit::EventType::Select, set(true));
        autoStartBox->AttachEvent(kit::EventType::Unselect, set(false));
    }

    trayOption = FindIn<kit::Option>(*this, "option_trayicon");
    exitOption = FindIn<kit::Option>(*this, "option_exit");
    // Both options must exist. They are seeded as opposites, so exactly one of them shows
    // closeToHide.
    if (trayOption != nullptr && exitOption != nullptr) {
        trayOption->Selected(copy.closeToHide, false);
        exitOption->Selected(!copy.closeToHide, false);
        // Each option writes only on its own Select. Choosing the other option is what clears the
        // flag, so no Unselect handler is needed.
        auto set = [this](kit::Option* option, bool hide) {
            return [this, option, hide](const kit::Event& event) {
                if (event.sender == option) form->EnvCopy().closeToHide = hide;
                return true;
            };
        };
        trayOption->AttachEvent(kit::EventType::Select, set(trayOption, true));
        exitOption->AttachEvent(kit::EventType::Select, set(exitOption, false));
    }

    // Index 0 reads and writes downloadLimit and downloadSpeed in the copy, and index 1 reads and
    // writes predlcLimit and predlcSpeed.
    BindSpeedGroup(0, "option_nolimit_speed", "option_limit_speed", "text_speed");
    BindSpeedGroup(1, "predlc_option_nolimit_speed", "predlc_option_limit_speed", "predlc_text_speed");
    // TabPageNormal has no Refresh of its own, so this calls the empty base version.
    Refresh();
}

void TabPageNormal::BindSpeedGroup(int index, const char* noLimitName, const char* limitName, const char* fieldName) {
    auto* noLimit = FindIn<kit::Option>(*this, noLimitName);
    auto* limit = FindIn<kit::Option>(*this, limitName);
    auto* field = FindIn<kit::RichEdit>(*this, fieldName);
    // A group that lacks any of its three controls stays unbound, and its values in the copy are
    // left as they were.
    if (noLimit == nullptr || limit == nullptr || field == nullptr) return;
    EnvConfig& copy = form->EnvCopy();
    const bool limited = index == 0 ? copy.downloadLimit : copy.predlcLimit;
    const int speed = index == 0 ? copy.downloadSpeed : copy.predlcSpeed;
    noLimit->Selected(!limited, false);
    limit->Selected(limited, false);
    field->SetText(std::to_string(speed));
    field->SetEnabled(limited);

    // Choosing either option sets the limited flag in the copy and switches the field's
    // editability in one step.
    auto setLimit = [this, index, field](kit::Option* option, bool on) {
        return [this, index, field, option, on](const kit::Event& event) {
            if (event.sender != option) return true;
            (index == 0 ? form->EnvCopy().downloadLimit : form->EnvCopy().predlcLimit) = on;
            field->SetEnabled(on);
            return true;
        };
    };
    noLimit->AttachEvent(kit::EventType::Select, setLimit(noLimit, false));
    limit->AttachEvent(kit::EventType::Select, setLimit(limit, true));
    // Each change rewrites the field with its filtered text, so typing "99999" shows "10240". The
    // filter gives the same text when run again ("12" stays "12"), so a TextChange raised by this
    // SetText, if any, settles.
    field->AttachEvent(kit::EventType::TextChange, [field](const kit::Event& event) {
        if (event.sender == field) field->SetText(TypedSpeedText(field->FixedText()));
        return true;
    });
    // Clamps the text, shows the clamped number and stores it in the copy. Example: "50" becomes
    // "100" in both places.
    auto commit = [this, index, field](const kit::Event& event) {
        if (event.sender != field) return true;
        const int value = CommitSpeedText(field->FixedText());
        field->SetText(std::to_string(value));
        (index == 0 ? form->EnvCopy().downloadSpeed : form->EnvCopy().predlcSpeed) = value;
        return true;
    };
    // Both leaving the field and pressing Return end an edit with the clamped value in the copy.
    field->AttachEvent(kit::EventType::KillFocus, commit);
    field->AttachEvent(kit::EventType::Return, commit);
}

void TabPageNormal::Uninit() {
    autoStartBox = nullptr;
    trayOption = nullptr;
    exitOption = nullptr;
    // The base Uninit runs last and clears form, which turns CanAct false.
    TabPage::Uninit();
}

// ---- Game resources ----

TabPageResource::TabPageResource() : alive_(std::make_shared<char>(0)) {}

void TabPageResource::Init(const std::string& name, SettingForm* owner) {
    TabPage::Init(name, owner);
    SetToolTipIdOf(*this, "local_tip", "STRING_RESOURCE_LOCAL_TIP");
    SetToolTipIdOf(*this, "repair_tip", "STRING_RESOURCE_REPAIR_TIP");
    gamePathLabel = FindIn<kit::Label>(*this, "text_game_path");
    // Shows the launcher's current game folder, not the gamePath in the working copy.
    if (gamePathLabel != nullptr) gamePathLabel->SetText(LauncherData::Instance().GameFolder());
    findButton = FindIn<kit::Button>(*this, "btn_find_game");
    if (findButton != nullptr) {
        findButton->AttachEvent(kit::EventType::Click, [this](const kit::Event& e) { return OnFindGameClick(e); });
    }
    repairButton = FindIn<kit::Button>(*this, "btn_repair_game");
    if (repairButton != nullptr) {
        repairButton->AttachEvent(kit::EventType::Click, [this](const kit::Event& e) { return OnRepairClick(e); });
    }
    Refresh();
}

void TabPageResource::Uninit() {
    gamePathLabel = nullptr;
    findButton = nullptr;
    repairButton = nullptr;
    TabPage::Uninit();
}

void TabPageResource::Refresh() {
    const RunStatus status = LauncherData::Instance().GetRunStatus();
    // Find is barred only while GameRunActive holds, and repair is allowed only while IsRunIdle
    // holds.
    if (findButton != nullptr) findButton->SetEnabled(!GameRunActive(status));
    if (repairButton != nullptr) repairButton->SetEnabled(IsRunIdle(status));
}

bool TabPageResource::OnFindGameClick(const kit::Event& event) {
    if (event.sender != findButton || !CanAct()) return true;
    const std::string start = LauncherData::Instance().GameFolder();
    // The picker's callback keeps only a weak reference to alive_. Once the page and its
    // shared_ptr are destroyed, expired() is true and the answer is dropped rather than reaching a
    // freed page.
    std::weak_ptr<char> alive = alive_;
    kit::PickFolder(form, Text("STRING_SELECT_PATH"), start, [this, alive](int ok, const std::string& path) {
        if (!alive.expired()) OnGameFolderChosen(ok, path);
    });
    return true;
}

void TabPageResource::OnGameFolderChosen(int ok, const std::string& path) {
    // An ok of 0 takes nothing, and a window closed in the meantime also ends here.
    if (ok == 0 || !CanAct()) return;
    LauncherData& data = LauncherData::Instance();
    // The update folder can hold a fetched VOSK.exe, and the engine deletes what it finds there.
    const char* refusal = IsLauncherWorkFolder(path)  ? "STRING_ERROR_LAUNCHER_FOLDER"
                          : !data.GameExeExists(path) ? "STRING_ERROR_INVALID_GAME_PATH"
                                                      : nullptr;
    // A refused folder only shows the message, and neither the copy nor the launcher data changes.
    if (refusal != nullptr) {
        data.ShowMsgBox(form->Handle(), "STRING_ERROR_NOTICE", refusal, "", "STRING_CONFIRM", nullptr);
        return;
    }
    // Taken at once, whether or not the window is confirmed later.
    if (gamePathLabel != nullptr) gamePathLabel->SetText(path);
    // The launcher data takes the folder before the config is saved and the game version is
    // reloaded, and the main window is then told to redraw its texts.
    form->EnvCopy().gamePath = path;
    data.SetGameFolder(path);
    data.SaveEnvConfig();
    data.LoadGameVersion();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    data.ReportUiClick("setting_button", "game_path");
}

bool TabPageResource::OnRepairClick(const kit::Event& event) {
    if (event.sender != repairButton || !CanAct()) return true;
    LauncherData& data = LauncherData::Instance();
    // A local copy of form, because the member is cleared by Uninit and the calls after OnCancel
    // go through this copy.
    SettingForm* owner = form;
    // When a running game is brought forward, the window just closes and no repair starts.
    if (BringRunningGameForward()) {
        owner->OnCancel();
        return true;
    }
    // Disabled before the window closes and the repair starts, so a further click on it is not
    // taken.
    repairButton->SetEnabled(false);
    owner->OnCancel();
    data.Repair();
    data.ReportUiClick("setting_button", "click_repair");
    return true;
}

// ---- Version information ----

void TabPageVersion::Init(const std::string& name, SettingForm* owner) {
    TabPage::Init(name, owner);
    launcherUpdateButton = FindIn<kit::Button>(*this, "btn_launcher_update");
    if (launcherUpdateButton != nullptr) {
        launcherUpdateButton->AttachEvent(kit::EventType::Click,
                                          [this](const kit::Event& e) { return OnLauncherUpdateClick(e); });
    }
    launcherVersionLabel = FindIn<kit::Label>(*this, "label_launcher_version");
    // Emptied here and filled by the Refresh at the end of Init.
    if (launcherVersionLabel != nullptr) launcherVersionLabel->SetText("");
    gameUpdateButton = FindIn<kit::Button>(*this, "btn_game_update");
    if (gameUpdateButton != nullptr) {
        gameUpdateButton->AttachEvent(kit::EventType::Click,
                                      [this](const kit::Event& e) { return OnGameUpdateClick(e); });
    }
    gameVersionLabel = FindIn<kit::Label>(*this, "label_game_version");
    if (gameVersionLabel != nullptr) gameVersionLabel->SetText("");

    for (const char* name : {"btn_agreement", "btn_privacy"}) {
        kit::Button* button = FindIn<kit::Button>(*this, name);
        if (button == nullptr) continue;
        // "btn_agreement" opens the key "Service" and "btn_privacy" opens "Privacy".
        const std::string key = std::string(name) == "btn_agreement" ? "Service" : "Privacy";
        // CanAct is tested when the click comes, not when the handler is bound.
        button->AttachEvent(kit::EventType::Click, OnOwnClick(button, [this, key] {
                                if (CanAct()) LauncherData::Instance().OpenUrl(key, true);
                            }));
    }
    Refresh();
}

void TabPageVersion::Uninit() {
    launcherUpdateButton = nullptr;
    launcherVersionLabel = nullptr;
    gameUpdateButton = nullptr;
    gameVersionLabel = nullptr;
    TabPage::Uninit();
}

void TabPageVersion::Refresh() {
    LauncherData& data = LauncherData::Instance();
    const bool idle = IsRunIdle(data.GetRunStatus());
    if (launcherUpdateButton != nullptr) launcherUpdateButton->SetEnabled(idle);
    if (gameUpdateButton != nullptr) gameUpdateButton->SetEnabled(idle);
    // Both versions come from one snapshot, so they match each other, and the references bind into
    // that local copy.
    const SharedFields shared = data.Snapshot();
    const std::string& launcherVersion = shared.launcherVersion;
    const std::string& gameVersion = shared.displayGameVersion;
    // A language text is a pattern for the placeholder filler, never a printf format.
    const std::string format = Text("STRING_VERSION_LABEL");
    // Both labels use the same pattern, filled with their own version string.
    if (launcherVersionLabel != nullptr)
        launcherVersionLabel->SetText(kit::FillPlaceholders(format, {launcherVersion}));
    if (gameVersionLabel != nullptr) gameVersionLabel->SetText(kit::FillPlaceholders(format, {gameVersion}));
}

bool TabPageVersion::OnGameUpdateClick(const kit::Event& event) {
    if (event.sender != gameUpdateButton || !CanAct()) return true;
    LauncherData& data = LauncherData::Instance();
    SettingForm* owner = form;
    if (BringRunningGameForward()) {
        owner->OnCancel();
        return true;
    }
    // Reported before the button is disabled, the window closes and the update starts.
    data.ReportLauncherDetail(kDetailGameUpdateStarted, "", "", "");
    gameUpdateButton->SetEnabled(false);
    owner->OnCancel();
    data.StartUpdate(false);
    return true;
}

bool TabPageVersion::OnLauncherUpdateClick(const kit::Event& event) {
    if (event.sender != launcherUpdateButton || !CanAct()) return true;
    LauncherData& data = LauncherData::Instance();
    data.ReportLauncherDetail(kDetailLauncherUpdateStarted, "", "", "");
    launcherUpdateButton->SetEnabled(false);
    // Unlike the game update, this path does not look for a running game first.
    form->OnCancel();
    data.RestartUpdate();
    return true;
}

}  // namespace SettingComponents

void MainForm::RefreshSettingPages() {
    // The window found by class must still be a live settings window of the kit.
    auto* settings = dynamic_cast<SettingForm*>(kit::Form::FindByClass(SettingForm::kClassName));
    // Does nothing when no settings window is open.
    if (settings != nullptr && kit::Form::FromHandle(settings->Handle()) == settings) settings->RefreshPages();
}
