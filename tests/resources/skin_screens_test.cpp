// Every skin file of the theme built through the real view with the embedded archive and fonts: screenshots
// of each window and page in four scripts, and no text clipped in any language when the texts the code puts
// into the controls carry their longest values.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/model/box.h"
#include "kit/model/common_config.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "kit/view/font_catalog.h"
#include "kit/view/qt_access.h"
#include "kit/view/qt_text_measurer.h"
#include "kit/view/ui_application.h"
#include "resources/embedded.h"
#include "tests/kit_view/view_fixture.h"
#include "tests/resources/embedded_skin.h"
#include "util/fonts.h"

namespace {

// Every language the clipping test runs in: 18 codes. The screenshot test uses only four of them.
const std::vector<std::string> kLanguages = {"en", "zh_CN", "ja", "ko",    "zh_TW", "vi", "fr", "id", "it",
                                             "es", "tr",    "th", "pt_BR", "ar",    "ru", "de", "pl", "ms"};

// The longest values the code puts into the texts.
const char* const kSize = "9999.99G";
const char* const kSpeed = "1023.99M";  // a speed is a signed 32-bit byte count per second
// The longest duration shown, in hours:minutes:seconds.
const char* const kDuration = "99:59:59";
// An install path used both on the setup page and in the settings resource page.
const char* const kInstallPath = "/home/player/Games/Varneth/Varneth Game";
const char* const kLauncherVersion = "10_20_30";
// Put into text_version and into the game version label.
const char* const kDisplayGameVersion = "1.2.3.4.67890.12345";
// Put into both speed-limit fields on the settings page.
const char* const kSpeedLimit = "10240";

// A language text with its one placeholder ("%ls", "%s" or "%d") filled.
std::string Fill(std::string format, const std::string& value) {
    // Placeholders are tried in this order, and only the first occurrence of the first one found
    // is replaced. For example, "Speed %s/S" with "1023.99M" gives "Speed 1023.99M/S". Text
    // without a placeholder is returned unchanged.
    for (const char* placeholder : {"%ls", "%s", "%d"}) {
        auto at = format.find(placeholder);
        if (at != std::string::npos) return format.replace(at, std::string(placeholder).size(), value);
    }
    return format;
}

std::string PercentText(const std::string& language) {
    std::string sizes = std::string(" (") + kSize + "/" + kSize + ")";
    return (language == "tr" ? "%100.00" : "100.00%") + sizes;
}

// One launcher window over one skin file; browser elements become plain areas.
class SkinForm : public kit::Form {
public:
    SkinForm(std::string className, std::string folder, std::string file)
        : className_(std::move(className)), folder_(std::move(folder)), file_(std::move(file)) {}
    std::string WindowClassName() const override { return className_; }
    std::string SkinFolder() const override { return folder_; }
    std::string SkinFileName() const override { return file_; }
    // A browser element becomes an empty kit::Control, so it takes up its space without a view
    // behind it. Any other unknown element gets null.
    std::unique_ptr<kit::Control> CreateCustomControl(std::string_view element) override {
        if (element != "CefControl") return nullptr;
        return std::make_unique<kit::Control>();
    }

private:
    std::string className_;
    std::string folder_;
    std::string file_;
};

// What a scene step may read: the window's skin (language table) and the language code.
struct Context {
    kit::Form& form;
    const kit::Skin& skin;
    const std::string& language;
    // Looks the id up in the language table of the skin the form was built from.
    std::string Text(std::string_view id) const { return skin.Language().GetText(id); }
};
using Step = std::function<void(const Context&)>;

// One set of texts applied to a scene. The name appears in clip reports and, for the settings
// window, in screenshot file names.
struct Variant {
    std::string name;
    Step apply;
};

// A window (or the main window with a page pair) as the code builds it, and the texts the code shows in it.
struct Scene {
    std::string name;
    std::string className;
    std::string folder;
    std::string file;
    // When set, the window is created with the main form as its owner, and its screenshot is drawn
    // over the main window.
    bool dialogOverMain = false;
    // Runs once after the form is created and before the first layout, e.g. to fill pages and
    // lists.
    Step build;
    std::vector<Variant> variants;
};

// Looks the control up by name anywhere in the form.
kit::Control* Named(const Context& c, std::string_view name) { return c.form.FindControl(name); }

// A control of the current page of a page box.
kit::Control* InPage(const Context& c, std::string_view tabName, std::string_view name) {
    auto* tab = c.form.Find<kit::TabBox>(tabName);
    if (tab == nullptr || tab->CurSel() < 0) return nullptr;
    auto* page = dynamic_cast<kit::Box*>(tab->ItemAt(static_cast<std::size_t>(tab->CurSel())));
    return page != nullptr ? page->FindSubControl(name) : nullptr;
}

// Does nothing for null or for non-label controls, so a step aimed at a missing control has no
// effect instead of crashing.
void SetText(kit::Control* control, const std::string& text) {
    if (auto* label = dynamic_cast<kit::Label*>(control)) label->SetText(text);
}
void SetTextId(kit::Control* control, const std::string& id) {
    if (auto* label = dynamic_cast<kit::Label*>(control)) label->SetTextId(id);
}

// Inserts one page per template at indices 0, 1, 2… in template order. A failed fill stops this
// helper (and the calling step) through its ASSERT.
void FillPages(const Context& c, std::string_view tabName, const std::vector<std::string>& templates) {
    auto* tab = c.form.Find<kit::TabBox>(tabName);
    ASSERT_NE(tab, nullptr) << tabName;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        // The code's asset and pre-download pages are vertical boxes.
        auto page = std::make_unique<kit::VBox>();
        ASSERT_TRUE(kit::FillFromTemplate(c.skin, *page, templates[i])) << templates[i];
        tab->AddAt(std::move(page), i);
    }
}

// The main window as built and refreshed by the code, with the given asset and pre-download pages.
Step MainWindow(int assetPage, int predlcPage) {
    return [assetPage, predlcPage](const Context& c) {
        // Applies the longest display version and the titles from the per-language common config.
        SetText(Named(c, "text_version"), kDisplayGameVersion);
        kit::CommonConfig config;
        kit::LoadCommonConfig(c.skin, c.language, config);
        SetText(Named(c, "text_title_main"), config.titles["title_main"]);
        SetText(Named(c, "text_title_sub"), config.titles["title_sub"]);
        if (auto* links = c.form.Find<kit::Box>("jump_links")) {
            // One auto-sized, centered image button per configured jump link, as in the real
            // window. Their total width counts toward the jump_links strip.
            for (const kit::JumpLink& link : config.jumpLinks) {
                auto button = std::make_unique<kit::Button>();
                button->SetAttribute("width", "auto");
                button->SetAttribute("height", "auto");
                button->SetAttribute("halign", "center");
                button->SetAttribute("valign", "center");
                button->SetAttribute("bkimage", link.image);
                button->SetAttribute("hotimage", link.hotImage);
                button->SetDataId(link.key);
                links->Add(std::move(button));
            }
        }
        // Pages are filled before selecting, so the indices given to SelectItem exist.
        FillPages(c, "tab_assets",
                  {"main/tab_asset_none.xml", "main/tab_asset_setup.xml", "main/tab_asset_download.xml",
                   "main/tab_asset_check.xml"});
        FillPages(c, "tab_predlc",
                  {"main/tab_predlc_none.xml", "main/tab_predlc_before.xml", "main/tab_predlc_download.xml",
                   "main/tab_predlc_finish.xml"});
        c.form.Find<kit::TabBox>("tab_assets")->SelectItem(assetPage);
        c.form.Find<kit::TabBox>("tab_predlc")->SelectItem(predlcPage);
        // InPage reads the current page, so this must come after SelectItem. It does nothing
        // unless the setup page (asset page 1) is selected.
        SetText(InPage(c, "tab_assets", "text_set_path"), kInstallPath);
        // Page 1 (setup) shows the get-game text; every other asset page shows the start text.
        SetTextId(Named(c, "btn_game"), assetPage == 1 ? "STRING_GET_GAME" : "STRING_START_GAME");
        // Pages 2 and 3 (download and check) show the game button disabled.
        if (assetPage >= 2) Named(c, "btn_game")->SetEnabled(false);
    };
}

// One variant per game-button text id, each named after that id, so the longest one in each
// language is measured.
std::vector<Variant> GameButtonTexts() {
    std::vector<Variant> variants;
    for (const char* id : {"STRING_START_GAME", "STRING_UPDATE_GAME", "STRING_DOWNLOAD_CONTINUE", "STRING_GET_GAME",
                           "STRING_DLC_PAUSED"}) {
        // The id is captured by value; the string literal lives for the whole program.
        variants.push_back({id, [id](const Context& c) { SetTextId(Named(c, "btn_game"), id); }});
    }
    return variants;
}

// Fills the download page's three labels. A waiting download shows the waiting text and an empty
// speed, instead of a time and a speed.
Step DownloadTexts(const char* infoId, bool waiting) {
    return [infoId, waiting](const Context& c) {
        SetText(InPage(c, "tab_assets", "text_download_info"), Fill(c.Text(infoId), PercentText(c.language)));
        if (waiting) {
            SetText(InPage(c, "tab_assets", "text_download_time"), c.Text("STRING_RESOURCE_WAITING"));
            SetText(InPage(c, "tab_assets", "text_download_speed"), "");
        } else {
            SetText(InPage(c, "tab_assets", "text_download_time"), Fill(c.Text("STRING_DOWNLOAD_TIME"), kDuration));
            SetText(InPage(c, "tab_assets", "text_download_speed"), Fill(c.Text("STRING_DOWNLOAD_SPEED"), kSpeed));
        }
    };
}

// Title text plus a suffix such as "...", and a full percentage in the info label ("%100" in
// Turkish).
Step PreDlcTitle(const char* id, const char* suffix) {
    return [id, suffix](const Context& c) {
        SetText(InPage(c, "tab_predlc", "text_title"), c.Text(id) + suffix);
        SetText(InPage(c, "tab_predlc", "text_info"), c.language == "tr" ? "%100" : "100%");
    };
}

// The texts of one message box. An empty yes or no id hides that button.
struct MsgBoxTexts {
    const char* title;
    std::function<std::string(const Context&)> content;
    const char* yes;
    const char* no;
};

std::function<std::string(const Context&)> IdText(const char* id) {
    return [id](const Context& c) { return c.Text(id); };
}
// The general update error, then the reason on a second line.
std::function<std::string(const Context&)> UpdateError(const char* reasonId) {
    return [reasonId](const Context& c) { return c.Text("STRING_ERROR_UPDATE") + "\n" + c.Text(reasonId); };
}

std::vector<Variant> MsgBoxVariants() {
    // The thirteen message boxes measured, each with the texts the code shows in it.
    const std::vector<std::pair<std::string, MsgBoxTexts>> boxes = {
        {"close_confirm",
         {"STRING_NOTICE", IdText("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"), "STRING_CONFIRM", "STRING_CANCEL"}},
        {"update_error",
         {"STRING_ERROR_NOTICE",
          [](const Context& c) { return c.Text("STRING_ERROR_UPDATE") + ":couldn't connect to server(7)"; },
          "STRING_ERROR_RETRY", "STRING_CANCEL"}},
        {"launcher_update", {"STRING_UPDATE_NOTICE", IdText("STRING_UPDATE_LAUNCHER"), "STRING_CONFIRM", ""}},
        {"dlc_close", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_DLC_CLOSE"), "STRING_CONFIRM", ""}},
        {"check_failed", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_CHECK_GAME_FAILED"), "STRING_CONFIRM", ""}},
        {"dlc_occupied", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_DLC_OCCUPIED"), "STRING_CONFIRM", ""}},
        {"invalid_game_path", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_INVALID_GAME_PATH"), "STRING_CONFIRM", ""}},
        {"invalid_disk_space", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_INVALID_DISKSPACE"), "STRING_CONFIRM", ""}},
        {"launcher_folder", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_LAUNCHER_FOLDER"), "STRING_CONFIRM", ""}},
        {"folder_name", {"STRING_ERROR_NOTICE", IdText("STRING_ERROR_FOLDER_NAME"), "STRING_CONFIRM", ""}},
        {"dlc_outdated", {"STRING_ERROR_NOTICE", UpdateError("STRING_ERROR_DLC_OUTDATED"), "STRING_CONFIRM", ""}},
        {"dlc_first", {"STRING_ERROR_NOTICE", UpdateError("STRING_ERROR_DLC_FIRST"), "STRING_CONFIRM", ""}},
        {"dlc_last", {"STRING_ERROR_NOTICE", UpdateError("STRING_ERROR_DLC_LAST"), "STRING_CONFIRM", ""}},
    };
    std::vector<Variant> variants;
    for (const auto& [name, box] : boxes) {
        // The box is copied into the lambda, so it stays valid after this local table is
        // destroyed.
        variants.push_back({name, [box](const Context& c) {
                                SetTextId(Named(c, "title"), box.title);
                                SetText(Named(c, "content"), box.content(c));
                                kit::Control* yes = Named(c, "btn_yes");
                                kit::Control* no = Named(c, "btn_no");
                                SetTextId(yes, box.yes);
                                SetTextId(no, box.no);
                                // A button is shown only when its id is non-empty, e.g.
                                // launcher_update has no "no" button.
                                yes->SetVisible(*box.yes != '\0');
                                no->SetVisible(*box.no != '\0');
                            }});
    }
    return variants;
}

// Fills the shutdown-options box: two radio options in one group at indices 0 and 1, with the
// first one selected.
void BuildOptionsBox(const Context& c) {
    SetTextId(Named(c, "content"), "STRING_SHUT_OPTION_NOTICE");
    auto* list = c.form.Find<kit::Box>("option_vlist");
    ASSERT_NE(list, nullptr);
    const char* options[] = {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto option = std::make_unique<kit::Option>();
        option->SetClass("btn_radio");
        option->SetGroup("shutdown_options");
        option->SetTextId(options[i]);
        // The cast is safe because the control added is the Option built just above.
        kit::Option* added = static_cast<kit::Option*>(list->AddAt(std::move(option), i));
        added->Selected(i == 0, false);
        added->SetDataId(std::to_string(i));
    }
    SetTextId(Named(c, "btn_ok"), "STRING_CONFIRM");
}

// Builds three tab labels, named "0" to "2", and three matching pages from their templates. It
// then puts the longest values into the editable fields and version labels, and sets each option
// group to a choice.
void BuildSettings(const Context& c) {
    auto* tabs = c.form.Find<kit::ListBox>("setting_btns");
    auto* pages = c.form.Find<kit::ListBox>("setting_pages");
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(pages, nullptr);
    const char* tabIds[] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto tab = std::make_unique<kit::ListItem>();
        ASSERT_TRUE(kit::FillFromTemplate(c.skin, *tab, "setting/tab_label.xml"));
        tab->SetName(std::to_string(i));
        SetText(tab->FindSubControl("tab_name"), c.Text(tabIds[i]));
        tabs->AddAt(std::move(tab), i);
        auto page = std::make_unique<kit::ListItem>();
        ASSERT_TRUE(kit::FillFromTemplate(c.skin, *page, "setting/tab_page" + std::to_string(i) + ".xml"));
        pages->AddAt(std::move(page), i);
    }
    SetText(Named(c, "text_speed"), kSpeedLimit);
    SetText(Named(c, "predlc_text_speed"), kSpeedLimit);
    SetText(Named(c, "text_game_path"), kInstallPath);
    SetText(Named(c, "label_launcher_version"), Fill(c.Text("STRING_VERSION_LABEL"), kLauncherVersion));
    SetText(Named(c, "label_game_version"), Fill(c.Text("STRING_VERSION_LABEL"), kDisplayGameVersion));
    if (auto* option = c.form.Find<kit::Option>("option_trayicon")) option->Selected(true, false);
    if (auto* option = c.form.Find<kit::Option>("option_nolimit_speed")) option->Selected(true, false);
    // The pre-download group is set to the limited choice, unlike the download group.
    if (auto* option = c.form.Find<kit::Option>("predlc_option_limit_speed")) option->Selected(true, false);
}

// The settings window with one tab highlighted and its page scrolled to the top.
Step SettingsTab(int index) {
    // Highlights one tab and enables the name label of every other tab.
    return [index](const Context& c) {
        auto* tabs = c.form.Find<kit::ListBox>("setting_btns");
        for (int i = 0; i < 3; ++i) {
            auto* tab = dynamic_cast<kit::ListItem*>(tabs->ItemAt(static_cast<std::size_t>(i)));
            tab->SetSelected(i == index);
            tab->FindSubControl("tab_name")->SetEnabled(i != index);
        }
        // The page offsets are read only after the form has laid out its pages.
        kit::WidgetOf(c.form)->LayoutNow();
        auto* pages = c.form.Find<kit::ListBox>("setting_pages");
        const auto& offsets = pages->ItemOffsets();
        // An index past the known offsets scrolls to the top.
        pages->SetScrollPos(static_cast<std::size_t>(index) < offsets.size() ? offsets[static_cast<std::size_t>(index)]
                                                                             : 0);
    };
}

// Built anew on each call. The first entry also serves as the main window behind dialogs through
// BuildMain, so it must stay first.
std::vector<Scene> Scenes() {
    // Every main-window scene uses the "Launcher" class and main/skin.xml, and differs only in the
    // selected pages and the variants.
    auto main = [](std::string name, int asset, int predlc, std::vector<Variant> variants) {
        return Scene{std::move(name),           "Launcher",         "main", "skin.xml", false,
                     MainWindow(asset, predlc), std::move(variants)};
    };
    return {
        main("main_asset_none_predlc_before", 0, 1,
             [] {
                 auto v = GameButtonTexts();
                 v.push_back({"predlc_continue", [](const Context& c) {
                                  SetTextId(InPage(c, "tab_predlc", "text_info"), "STRING_PREDLC_CONTINUE");
                              }});
                 return v;
             }()),
        main("main_asset_setup", 1, 0, {{"get_game", [](const Context&) {}}}),
        main("main_asset_download", 2, 0,
             {{"asset", DownloadTexts("STRING_DOWNLOAD_ASSET", false)},
              {"launcher", DownloadTexts("STRING_DOWNLOAD_LAUNCHER", false)},
              {"waiting", DownloadTexts("STRING_DOWNLOAD_ASSET", true)},
              {"paused",
               [](const Context& c) {
                   // Reuses the download texts, then adds the paused button text and the continue
                   // class.
                   DownloadTexts("STRING_DOWNLOAD_ASSET", false)(c);
                   SetTextId(Named(c, "btn_game"), "STRING_DLC_PAUSED");
                   InPage(c, "tab_assets", "btn_download_ctrl")->SetClass("btn_continue");
               }}}),
        main("main_asset_check", 3, 0,
             {{"counts",
               [](const Context& c) { SetText(InPage(c, "tab_assets", "text_check_asset"), "(65535/32767)"); }},
              {"paused",
               [](const Context& c) {
                   SetText(InPage(c, "tab_assets", "text_check_asset"), "(65535/32767)");
                   SetTextId(Named(c, "btn_game"), "STRING_DLC_PAUSED");
               }}}),
        main("main_predlc_download", 0, 2,
             {{"downloading", PreDlcTitle("STRING_PREDLC_DOWNLOAD", "...")},
              {"checking", PreDlcTitle("STRING_CHECK_ASSET", "...")},
              {"paused",
               [](const Context& c) {
                   PreDlcTitle("STRING_PREDLC_PAUSE", "")(c);
                   InPage(c, "tab_predlc", "btn_download_ctrl")->SetClass("btn_continue_predlc");
               }}}),
        main("main_predlc_finish", 0, 3, {{"finish", [](const Context&) {}}}),
        Scene{"msgbox", "MsgBox", "msgbox", "skin.xml", true, [](const Context&) {}, MsgBoxVariants()},
        Scene{"optionsbox",
              "OptionsBox",
              "optionsbox",
              "skin.xml",
              true,
              BuildOptionsBox,
              {{"shutdown", [](const Context&) {}}}},
        Scene{"predlc",
              "PreDlcForm",
              "predlc",
              "skin.xml",
              true,
              [](const Context&) {},
              {{"sizes",
                [](const Context& c) {
                    SetText(Named(c, "text_size_value"), kSize);
                    SetText(Named(c, "text_space_value"), kSize);
                }}}},
        Scene{"predlc_popup",
              "PreDlcPopupForm",
              "predlc",
              "popup_skin.xml",
              false,
              [](const Context&) {},
              {{"progress",
                [](const Context& c) {
                    SetText(Named(c, "text_dlc_size"), std::string("(") + kSize + "/" + kSize + ")");
                    SetText(Named(c, "text_dlc_time"), kDuration);
                    SetText(Named(c, "text_dlc_speed"), std::string(kSpeed) + "/S");
                }}}},
        Scene{"setup",
              "SetupPathForm",
              "setup",
              "skin.xml",
              true,
              [](const Context&) {},
              {{"spaces",
                [](const Context& c) {
                    SetText(Named(c, "text_set_path"), kInstallPath);
                    SetText(Named(c, "lable_need_space"), Fill(c.Text("STRING_INSTALL_NEED_SPACE"), " 8.00G"));
                    SetText(Named(c, "lable_free_space"), Fill(c.Text("STRING_INSTALL_FREE_SPACE"), kSize));
                }}}},
        Scene{"setting",
              "SettingForm",
              "setting",
              "skin.xml",
              true,
              BuildSettings,
              {{"tab0", SettingsTab(0)}, {"tab1", SettingsTab(1)}, {"tab2", SettingsTab(2)}}},
    };
}

// The launcher's font decision over the embedded font files.
void InstallLauncherFonts() {
    // Decided without an override.
    FontRenderSettings decided = DecideFontRendering(std::nullopt);
    kit::UiFontSettings settings;
    settings.overrideFaces = decided.overrideFaces;
    settings.textAntiAlias = decided.textAntiAlias;
    std::vector<kit::EmbeddedFontFile> files;
    // FontFileNames and FontFaceNames are read as parallel lists: entry i of one names the face of
    // entry i of the other.
    for (std::size_t i = 0; i < FontFileNames.size(); ++i) {
        auto bytes = EmbeddedFont(FontFileNames[i]);
        files.push_back({std::string(FontFaceNames[i]), {reinterpret_cast<const char*>(bytes.data()), bytes.size()}});
    }
    kit::InstallUiFonts(settings, files);
}

void RunWithUi(const std::function<void()>& body) {
    test::StartOffscreenUi();
    // A function-local static, so the fonts are installed once per process, on the first call
    // after the offscreen UI has started. Later calls skip it.
    static const bool fonts = (InstallLauncherFonts(), true);
    (void)fonts;
    // The body runs on the UI thread; asserts inside it return from the body only.
    test::RunOnUiThread(body);
}

// One clipped text.
struct Clip {
    std::string control;
    std::string text;
    std::string why;
};

// The label's name if it has one, else its text id, else a fixed placeholder.
std::string ControlName(const kit::Label& label) {
    if (!label.Name().empty()) return label.Name();
    if (!label.TextId().empty()) return "(label " + label.TextId() + ")";
    return "(unnamed label)";
}

// Formats a rect as "left,top,right,bottom".
std::string RectText(const kit::Rect& r) {
    std::ostringstream out;
    out << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    return out.str();
}

// The text measured in the view's fonts must fit the label's text rectangle, and where the alignment puts it,
// it must lie inside the part of the label its parents leave visible. A single line is tested upright by its
// ink: the line box of the CJK face is taller than any glyph and may overhang a snug label by a pixel.
void CheckLabel(const kit::Label& label, const kit::Skin& skin, const kit::Rect& visible, std::vector<Clip>& clips) {
    std::string text = label.GetText();
    // Labels with no text are skipped.
    if (text.empty()) return;
    const kit::Rect area = label.TextRect();
    const kit::FontInfo* font = skin.Globals().Font(label.FontId());
    const kit::TextMeasurer& measurer = kit::QtTextMeasurer::Instance();
    const bool single = label.SingleLine();
    // A single line is measured unbounded (-1 width). Other text wraps at the label's text width,
    // at least 1 so that a zero-width area does not give a non-positive wrap width.
    kit::Size size = single ? measurer.Measure(text, font, -1, true)
                            : measurer.Measure(text, font, std::max(1, area.Width()), false);
    int x = area.left;
    // Centering splits the spare width. For example, a text rect from left 10 and 100 wide with 60
    // of text puts the text at 10 + 20 = 30.
    if (label.Align().horizontal == kit::HAlign::Center) x = area.left + (area.Width() - size.width) / 2;
    if (label.Align().horizontal == kit::HAlign::Right) x = area.right - size.width;
    int y = area.top;
    if (label.Align().vertical == kit::VAlign::Center) y = area.top + (area.Height() - size.height) / 2;
    if (label.Align().vertical == kit::VAlign::Bottom) y = area.bottom - size.height;
    kit::Rect drawn{x, y, x + size.width, y + size.height};
    if (single) {
        // Newlines become spaces, matching a single-line label.
        QString line = QString::fromStdString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        QFontMetrics metrics(kit::FontCatalog::Instance().FontFor(font));
        QRect ink = metrics.tightBoundingRect(line);
        // tightBoundingRect is relative to the baseline, so adding the ascent moves the ink into
        // label coordinates. One is added at the bottom because a QRect's bottom is inclusive.
        drawn.top = y + metrics.ascent() + ink.top();
        drawn.bottom = y + metrics.ascent() + ink.bottom() + 1;
    }
    std::string why;
    // Only the first reason is recorded: width, then height (multi-line text only), then position
    // against the visible area.
    if (size.width > area.Width())
        why = "text " + std::to_string(size.width) + " wide in " + std::to_string(area.Width());
    else if (!single && size.height > area.Height())
        why = "text " + std::to_string(size.height) + " high in " + std::to_string(area.Height());
    else if (drawn.left < visible.left || drawn.right > visible.right || drawn.top < visible.top ||
             drawn.bottom > visible.bottom)
        why = "text at " + RectText(drawn) + " outside the visible " + RectText(visible);
    if (!why.empty()) clips.push_back({ControlName(label), text, why});
}

// Visible controls with the area their parents leave them; inside a scrolling list only the horizontal
// bounds hold (the list scrolls its items into view).
void CheckTree(kit::Control& control, const kit::Skin& skin, const kit::Rect& clip, std::vector<Clip>& clips) {
    // A hidden control is skipped along with its whole subtree.
    if (!control.IsVisible()) return;
    // The area left visible is the control's rect clipped by what its parents allow.
    kit::Rect visible = kit::Intersect(control.GetRect(), clip);
    if (auto* label = dynamic_cast<kit::Label*>(&control)) CheckLabel(*label, skin, visible, clips);
    auto* box = dynamic_cast<kit::Box*>(&control);
    if (box == nullptr) return;
    kit::Rect inner = visible;
    // A vertical list keeps only the viewport's horizontal bounds and makes the vertical ones
    // effectively unlimited; a horizontal list does the reverse. The limits are halved so that
    // right minus left still fits in an int.
    if (auto* scroll = dynamic_cast<kit::ScrollBox*>(box)) {
        kit::Rect view = scroll->Viewport();
        if (scroll->Vertical())
            inner = {std::max(visible.left, view.left), INT_MIN / 2, std::min(visible.right, view.right), INT_MAX / 2};
        else inner = {INT_MIN / 2, std::max(visible.top, view.top), INT_MAX / 2, std::min(visible.bottom, view.bottom)};
    }
    for (std::size_t i = 0; i < box->Count(); ++i) CheckTree(*box->ItemAt(i), skin, inner, clips);
}

std::filesystem::path ShotDir() {
    // The directory is under the build directory and is created whenever needed.
    auto dir = std::filesystem::path(LAUNCHER_BINARY_DIR) / "screenshots" / "skins";
    std::filesystem::create_directories(dir);
    return dir;
}

// The form of a scene with one variant's texts, laid out by the view.
std::unique_ptr<SkinForm> BuildScene(const Scene& scene, const Variant& variant, test::EmbeddedSkin& skin,
                                     const std::string& language, kit::Form* owner) {
    auto form = std::make_unique<SkinForm>(scene.className, scene.folder, scene.file);
    // Only dialogs get the main form as owner; other forms have none.
    if (!form->Create(scene.dialogOverMain ? owner : nullptr)) return nullptr;
    form->Show(false);
    Context context{*form, skin.skin, language};
    // Build, layout, apply the variant, then layout again. Variants read controls made by build
    // and positions from the first layout, e.g. SettingsTab reads the page offsets.
    scene.build(context);
    kit::WidgetOf(*form)->LayoutNow();
    variant.apply(context);
    kit::WidgetOf(*form)->LayoutNow();
    return form;
}

// The main window with the main scene's first page pair, as the owner and backdrop of the dialogs.
std::unique_ptr<SkinForm> BuildMain(test::EmbeddedSkin& skin, const std::string& language) {
    // The first scene with a variant that does nothing: asset page none and pre-download page
    // before.
    Scene scene = Scenes().front();
    return BuildScene(scene, {"", [](const Context&) {}}, skin, language, nullptr);
}

class SkinScreens : public ::testing::TestWithParam<std::string> {};

TEST_P(SkinScreens, EveryWindowAndPageRendersToPng) {
    const std::string language = GetParam();
    RunWithUi([&language] {
        test::EmbeddedSkin skin(language);
        // The skin must be both opened and started before any form is created.
        ASSERT_TRUE(skin.opened && skin.started);
        skin.skin.MakeCurrent();
        auto main = BuildMain(skin, language);
        ASSERT_NE(main, nullptr);
        main->Show(false);
        for (const Scene& scene : Scenes()) {
            // One screenshot per scene from its first variant; the settings window gets one per
            // tab, e.g. "en_setting_tab1.png".
            std::vector<const Variant*> shots = {&scene.variants.front()};
            if (scene.name == "setting") shots = {&scene.variants[0], &scene.variants[1], &scene.variants[2]};
            for (const Variant* variant : shots) {
                auto form = BuildScene(scene, *variant, skin, language, main.get());
                ASSERT_NE(form, nullptr) << scene.name;
                QImage image = kit::RenderForm(*form);
                ASSERT_FALSE(image.isNull()) << scene.name;
                // Dialogs and the popup are drawn onto a rendering of the main window at its panel
                // offset.
                if (scene.dialogOverMain || scene.name == "predlc_popup") {
                    // As the player sees it: over the main window.
                    QImage backdrop = kit::RenderForm(*main);
                    QPainter painter(&backdrop);
                    QPoint at = kit::WidgetOf(*main)->PanelOffset();
                    if (scene.name == "predlc_popup") {
                        // Just above the pre-download panel it details.
                        kit::Rect anchor = main->FindControl("tab_predlc")->GetRect();
                        // The popup's right edge lines up with tab_predlc's right edge, and its
                        // bottom sits 4 pixels above tab_predlc's top. For example, an anchor
                        // right of 1200 with a 318-wide image gives x = 882 plus the panel offset.
                        at += QPoint(anchor.right - image.width(), anchor.top - image.height() - 4);
                    }
                    painter.drawImage(at, image);
                    painter.end();
                    image = backdrop;
                }
                std::string name = language + "_" + scene.name + (shots.size() > 1 ? "_" + variant->name : "") + ".png";
                EXPECT_TRUE(image.save(QString::fromStdString((ShotDir() / name).string()), "PNG")) << name;
            }
        }
        // As with the other error checks, front() is evaluated only when the list is non-empty.
        EXPECT_TRUE(skin.errors.empty()) << skin.errors.front();
    });
}

// Four languages with different scripts.
INSTANTIATE_TEST_SUITE_P(Scripts, SkinScreens, ::testing::Values("en", "th", "ar", "zh_CN"),
                         [](const auto& info) { return info.param; });

class SkinTexts : public ::testing::TestWithParam<std::string> {};

// Every scene is built with every variant, and every clipped text is collected. A single
// expectation at the end lists them all, rather than stopping at the first.
TEST_P(SkinTexts, NoTextIsClippedWithTheLongestValues) {
    const std::string language = GetParam();
    RunWithUi([&language] {
        test::EmbeddedSkin skin(language);
        ASSERT_TRUE(skin.opened && skin.started);
        skin.skin.MakeCurrent();
        auto main = BuildMain(skin, language);
        ASSERT_NE(main, nullptr);
        main->Show(false);
        std::ostringstream report;
        int count = 0;
        for (const Scene& scene : Scenes()) {
            for (const Variant& variant : scene.variants) {
                auto form = BuildScene(scene, variant, skin, language, main.get());
                ASSERT_NE(form, nullptr) << scene.name;
                std::vector<Clip> clips;
                kit::Box* root = form->Window()->Root();
                // The root's own rect is the starting visible area.
                CheckTree(*root, skin.skin, root->GetRect(), clips);
                for (const Clip& clip : clips) {
                    ++count;
                    report << "\n  " << language << " | " << scene.folder << "/" << scene.file << " [" << scene.name
                           << "/" << variant.name << "] | " << clip.control << " | \"" << clip.text << "\" | "
                           << clip.why;
                }
            }
        }
        EXPECT_EQ(count, 0) << "clipped texts:" << report.str();
        EXPECT_TRUE(skin.errors.empty()) << skin.errors.front();
    });
}

// Runs once for each of the 18 languages, named by code.
INSTANTIATE_TEST_SUITE_P(Languages, SkinTexts, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return info.param; });

}  // namespace
