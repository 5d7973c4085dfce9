// Prints the main window's panel size ("main_panel"), where the status pages' buttons, the pre-download offer's
// button ("predlc_offer") and the pre-download page's hint box lie in the main window's panel,
// where the install folder dialog's buttons and folder label lie in its panel and where the shutdown question's second option
// ("option_exit") and button ("options_ok") lie in the options box's panel, and the settings window's size, its
// resource tab and, with that tab chosen, its find game button, game folder label, Cancel and Confirm, for a game folder and UI language given on the
// command line, as the launcher lays them out (offscreen here, the same pixels as on an X server): "name x y" per
// line, the centre of each control. The X input flows click and hover there.
//
// usage: status_layout_probe GAME_FOLDER [LANGUAGE]

#include <cstdio>
#include <string>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "tests/ui/status_fixture.h"
#include "ui/setting_form.h"

namespace {

void Print(const char* name, kit::Point centre) { std::printf("%s %d %d\n", name, centre.x, centre.y); }

void Print(const kit::Form& form, const char* name) { Print(name, uitest::CentreOf(form, name)); }

// A label's centre, and as "<name>_padding" the first and last column of its text padding on the right,
// where a text that fits leaves no ink.
void PrintLabel(const kit::Form& form, const char* name) {
    Print(form, name);
    auto* label = form.Find<kit::Label>(name);
    if (label == nullptr) return;
    std::printf("%s_padding %d %d\n", name, label->TextRect().right, label->GetRect().right - 1);
}

// The options box the main window's close asks with, closed again.
bool PrintOptionsBox() {
    LauncherData::Instance().ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "shutdown_options",
                                            {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                            "STRING_CONFIRM", nullptr);
    kit::Form* box = nullptr;
    if (!uitest::SpinUntil([&] { return (box = uitest::FindForm("OptionsBox")) != nullptr; })) return false;
    uitest::Grab(*box);
    auto* list = box->Find<kit::Box>("option_vlist");
    if (list == nullptr || list->Count() != 2) return false;
    const kit::Rect& exit = list->ItemAt(1)->GetRect();
    Print("option_exit", {(exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2});
    Print("options_ok", uitest::CentreOf(*box, "btn_ok"));
    box->Close(0);
    return uitest::SpinUntil([] { return uitest::FindForm("OptionsBox") == nullptr; });
}

// The settings window opened from the main window, its resource tab chosen, closed again.
bool PrintSettings(MainForm& main) {
    uitest::ClickControl(main, "btn_settings");
    kit::Form* form = nullptr;
    if (!uitest::SpinUntil([&] { return (form = uitest::FindForm(SettingForm::kClassName)) != nullptr; })) return false;
    uitest::Grab(*form);
    const kit::Rect& root = form->Window()->Root()->GetRect();
    std::printf("settings_size %d %d\n", root.right - root.left, root.bottom - root.top);
    auto* tabs = form->Find<kit::Box>("setting_btns");
    auto* pages = form->Find<kit::ListBox>("setting_pages");
    if (tabs == nullptr || pages == nullptr || tabs->Count() != 3) return false;
    const kit::Rect& tab = tabs->ItemAt(1)->GetRect();
    const kit::Point tabCentre{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    Print("tab_resource", tabCentre);
    uitest::Click(*form, tabCentre);
    if (!uitest::SpinUntil([&] { return !pages->IsScrollAnimating(); })) return false;
    kit::WidgetOf(*form)->LayoutNow();
    uitest::Grab(*form);
    Print(*form, "btn_find_game");
    PrintLabel(*form, "text_game_path");
    Print(*form, "btn_cancel");
    Print(*form, "btn_confirm");
    form->Close(0);
    return uitest::SpinUntil([] { return uitest::FindForm(SettingForm::kClassName) == nullptr; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: status_layout_probe GAME_FOLDER [LANGUAGE]\n");
        return 64;
    }
    std::string gameFolder = argv[1];
    int status = 1;
    uitest::LauncherUi launcher(argc == 3 ? argv[2] : "en");
    launcher.Run([&](MainForm& form) {
        LauncherData::Instance().SetGameFolder(gameFolder);
        statustest::SetRunStatus(StateTypeNone, kModeLauncher);
        statustest::Deliver(form, MSG_REFRESH_TEXTS, 0, 0);
        uitest::Grab(form);
        Print(form, "btn_set_path");
        Print(form, "btn_game");
        Print(form, "btn_settings");
        statustest::SetRunStatus(StateTypeDownloadFiles, kModeGame);
        statustest::Deliver(form, MSG_STATE_CHANGED, 0, 0);
        uitest::Grab(form);
        Print(form, "btn_download_ctrl");
        statustest::SetRunStatus(StateTypeNone, kModeLauncher);
        statustest::Deliver(form, MSG_STATE_CHANGED, 0, 0);
        uitest::Grab(form);
        uitest::ClickControl(form, "btn_set_path");
        kit::Form* dialog = nullptr;
        if (!uitest::SpinUntil([&] { return (dialog = uitest::FindForm("SetupPathForm")) != nullptr; })) return;
        uitest::Grab(*dialog);
        Print(*dialog, "btn_change");
        Print(*dialog, "btn_ok");
        PrintLabel(*dialog, "text_set_path");
        dialog->Close(0);
        uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; });
        // The running pre-download's page, whose hint box opens the hover panel.
        statustest::Deliver(form, MSG_PREDLC_PAGE, PreDlcPageDownload, PreDlcPhaseDownloading);
        uitest::Grab(form);
        Print(form, "box_hint");
        // The offer of a pre-download, whose button opens the confirmation.
        statustest::Deliver(form, MSG_PREDLC_PAGE, PreDlcPageBefore, PreDlcPhaseChecking);
        uitest::Grab(form);
        auto* offer = dynamic_cast<kit::Box*>(form.tabPreDlc->ItemAt(PreDlcPageBefore));
        if (offer == nullptr || offer->FindSubControl("btn_download_ctrl") == nullptr) return;
        const kit::Rect& button = offer->FindSubControl("btn_download_ctrl")->GetRect();
        Print("predlc_offer", {(button.left + button.right) / 2, (button.top + button.bottom) / 2});
        std::printf("main_panel %d %d\n", form.WindowRect().Width(), form.WindowRect().Height());
        statustest::Deliver(form, MSG_PREDLC_PAGE, PreDlcPageNone, PreDlcPhaseChecking);
        if (PrintOptionsBox() && PrintSettings(form)) status = 0;
    });
    return status;
}
