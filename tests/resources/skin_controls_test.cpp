// Every skin file and template of the embedded archive, built through the kit: each loads without an
// error, carries its window attributes, and holds the controls the launcher's code binds by name,
// of the kind, size, class and text the code relies on.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/model/box.h"
#include "kit/model/skin_builder.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_measurer.h"
#include "tests/resources/embedded_skin.h"

namespace {

using kit::ControlKind;
using kit::Length;

// One control the test looks up by name. The Cases table fills these fields by position, so
// {"text_info", Label, {}, {}, "", "", "0%"} sets only the fixed text. An unset size or an empty
// string means that property is not checked.
struct Expected {
    std::string name;
    ControlKind kind;
    std::optional<int> width = {};
    std::optional<int> height = {};
    std::string className = {};
    std::string textId = {};
    std::string text = {};
    std::string group = {};
};

// One theme file and the controls it must hold. An empty list still checks that the file builds
// and that no error is logged.
struct SkinCase {
    std::string file;
    std::vector<Expected> controls;
};

// Factory for elements the builder does not know itself. Only "CefControl" becomes a
// CustomControl, which is why the webview entries expect ControlKind::Custom. Every other element
// name gets null.
std::unique_ptr<kit::Control> BrowserFactory(std::string_view element) {
    if (element == "CefControl") return std::make_unique<kit::CustomControl>(std::string(element));
    return nullptr;
}

// What the code builds for each template before filling it.
std::unique_ptr<kit::Box> TemplateTarget(const std::string& file) {
    // Asset and pre-download page templates are filled into vertical boxes, matching the TabBox
    // pages built in LaysOutItsAreasInsideTheWindowAtTheirSizes.
    if (file.starts_with("main/tab_asset_") || file.starts_with("main/tab_predlc_"))
        return std::make_unique<kit::VBox>();
    // Only this exact file gets a ListBox.
    if (file == "main/tab_page.xml") return std::make_unique<kit::ListBox>(true);
    // Every other template, such as news_item.xml or setting/tab_page0.xml, is filled into a list
    // item.
    return std::make_unique<kit::ListItem>();
}

// Checks one Expected against the built tree, field by field, and skips any field left unset. An
// ASSERT here returns only from this helper, so the caller's loop still checks the remaining
// controls of the file.
void CheckControl(kit::Box& root, const Expected& e, const std::string& file) {
    kit::Control* control = root.FindSubControl(e.name);
    ASSERT_NE(control, nullptr) << file << " lacks " << e.name;
    EXPECT_EQ(control->Kind(), e.kind) << file << ": " << e.name;
    if (e.width) {
        // Compared with a fixed length, so a control sized "auto" or stretched fails even if it
        // happens to lay out at that width.
        EXPECT_EQ(control->Width(), Length::Fixed(*e.width)) << file << ": " << e.name << " width";
    }
    if (e.height) {
        EXPECT_EQ(control->Height(), Length::Fixed(*e.height)) << file << ": " << e.name << " height";
    }
    if (!e.className.empty()) {
        EXPECT_EQ(control->ClassName(), e.className) << file << ": " << e.name;
    }
    // Cast once and reused by both text checks. It is null for controls that are not labels, which
    // only matters when a text id or fixed text is expected. Entries such as btn_cancel with a
    // text id therefore require the button to be a kit::Label.
    auto* label = dynamic_cast<kit::Label*>(control);
    if (!e.textId.empty()) {
        ASSERT_NE(label, nullptr) << e.name;
        EXPECT_EQ(label->TextId(), e.textId) << file << ": " << e.name;
    }
    if (!e.text.empty()) {
        ASSERT_NE(label, nullptr) << e.name;
        EXPECT_EQ(label->FixedText(), e.text) << file << ": " << e.name;
    }
    if (!e.group.empty()) {
        // A group is only meaningful on an Option, so a non-option control with a group fails the
        // assert.
        auto* option = dynamic_cast<kit::Option*>(control);
        ASSERT_NE(option, nullptr) << e.name;
        EXPECT_EQ(option->Group(), e.group) << file << ": " << e.name;
    }
}

// The table behind the parameterized SkinFileTest and behind SkinAttributes. A function-local
// static is built once, on first call, and the returned reference stays valid for the whole run.
// Files ending in "skin.xml" are built as windows, all others as templates.
const std::vector<SkinCase>& Cases() {
    static const std::vector<SkinCase> cases = {
        {"main/skin.xml",
         {{"wnd_title", ControlKind::Label, {}, {}, "", "STRING_GAME_TITLE"},
          {"text_version", ControlKind::Label},
          {"btn_settings", ControlKind::Button},
          {"minbtn", ControlKind::Button},
          {"btn_close", ControlKind::Button},
          {"text_title_main", ControlKind::Label},
          {"text_title_sub", ControlKind::Label},
          {"webview", ControlKind::Custom, 490, 305},
          {"webview_debug", ControlKind::Custom, 490, 305},
          {"tab_predlc", ControlKind::TabBox},
          {"tab_assets", ControlKind::TabBox, 950},
          {"btn_game", ControlKind::Button},
          {"jump_links", ControlKind::HBox, {}, 56}}},
        {"main/tab_asset_none.xml", {}},
        {"main/tab_predlc_none.xml", {}},
        {"main/tab_asset_setup.xml", {{"text_set_path", ControlKind::Label}, {"btn_set_path", ControlKind::Button}}},
        {"main/tab_asset_download.xml",
         {{"text_download_info", ControlKind::Label},
          {"text_download_time", ControlKind::Label},
          {"text_download_speed", ControlKind::Label},
          {"progress", ControlKind::Progress, 848, 25, "progress_white"},
          {"btn_download_ctrl", ControlKind::Button, {}, {}, "btn_pause"}}},
        {"main/tab_asset_check.xml",
         {{"text_check_asset", ControlKind::Label}, {"progress", ControlKind::Progress, {}, {}, "progress_white"}}},
        {"main/tab_predlc_before.xml",
         {{"btn_download_ctrl", ControlKind::Button, {}, {}, "btn_download_predlc"},
          {"text_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_TITLE"},
          {"text_info", ControlKind::Label, {}, {}, "", "STRING_PREDLC_BEFORE"}}},
        {"main/tab_predlc_download.xml",
         {{"btn_download_ctrl", ControlKind::Button, {}, {}, "btn_pause_predlc"},
          {"box_hint", ControlKind::VBox},
          {"text_title", ControlKind::Label},
          {"text_info", ControlKind::Label, {}, {}, "", "", "0%"},
          {"progress", ControlKind::Progress, 180, 4, "progress_white"}}},
        {"main/tab_predlc_finish.xml",
         {{"text_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_TITLE"},
          {"text_info", ControlKind::Label, {}, {}, "", "STRING_PREDLC_FINISH"}}},
        {"main/scroll_dot.xml", {{"btn_dot", ControlKind::Button}}},
        {"main/scroll_page.xml", {{"bk_image", ControlKind::Control}}},
        {"main/tab_label.xml", {{"tab_name", ControlKind::Label}, {"tab_line", ControlKind::Control}}},
        {"main/tab_page.xml", {}},
        {"main/news_item.xml", {{"news_content", ControlKind::Label}, {"news_date", ControlKind::Label}}},
        {"msgbox/skin.xml",
         {{"title", ControlKind::Label},
          {"content", ControlKind::Label, 410},
          {"btn_yes", ControlKind::Button, 156, 52},
          {"btn_no", ControlKind::Button, 156, 52}}},
        {"optionsbox/skin.xml",
         {{"content", ControlKind::Label, 420}, {"option_vlist", ControlKind::VBox}, {"btn_ok", ControlKind::Button}}},
        {"predlc/skin.xml",
         {{"wnd_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_WND_TITLE"},
          {"btn_close", ControlKind::Button, {}, {}, "btn_close"},
          {"content", ControlKind::Label, {}, {}, "", "STRING_PREDLC_WND_INFO"},
          {"size_box", ControlKind::HBox},
          {"text_size_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_WND_SIZE"},
          {"text_size_value", ControlKind::Label},
          {"space_box", ControlKind::HBox},
          {"text_space_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_WND_SPACE"},
          {"text_space_value", ControlKind::Label},
          {"btn_cancel", ControlKind::Button, {}, {}, "", "STRING_CANCEL"},
          {"btn_confirm", ControlKind::Button, {}, {}, "", "STRING_CONFIRM"}}},
        {"predlc/popup_skin.xml",
         {{"text_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_TITLE"},
          {"text_info", ControlKind::Label, 310, {}, "", "STRING_PREDLC_TIP_INFO"},
          {"text_dlc_size_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_TIP_SIZE"},
          {"text_dlc_size", ControlKind::Label},
          {"text_dlc_time_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_TIP_TIME"},
          {"text_dlc_time", ControlKind::Label},
          {"text_dlc_speed_title", ControlKind::Label, {}, {}, "", "STRING_PREDLC_TIP_SPEED"},
          {"text_dlc_speed", ControlKind::Label}}},
        {"setup/skin.xml",
         {{"btn_close", ControlKind::Button, {}, {}, "btn_close"},
          {"text_set_path", ControlKind::Label, 378},
          {"btn_change", ControlKind::Button, {}, {}, "", "STRING_INSTALL_CHANGE"},
          {"lable_need_space", ControlKind::Label},
          {"lable_free_space", ControlKind::Label},
          {"btn_ok", ControlKind::Button, {}, {}, "", "STRING_INSTALL_INSTALL"}}},
        {"setting/skin.xml",
         {{"wnd_title", ControlKind::Label, {}, {}, "", "STRING_SETTING"},
          {"btn_close", ControlKind::Button, {}, {}, "btn_close"},
          {"setting_btns", ControlKind::ListBox, 240},
          {"setting_pages", ControlKind::ListBox},
          {"btn_cancel", ControlKind::Button, {}, {}, "", "STRING_CANCEL"},
          {"btn_confirm", ControlKind::Button, {}, {}, "", "STRING_CONFIRM"}}},
        {"setting/tab_label.xml", {{"tab_name", ControlKind::Label}}},
        {"setting/tab_page0.xml",
         {{"checkbox_start", ControlKind::CheckBox, {}, {}, "btn_check", "STRING_START_CHECKBOX"},
          {"option_trayicon",
           ControlKind::Option,
           {},
           {},
           "btn_radio",
           "STRING_SHUT_OPTION_TRAYICON",
           "",
           "option_shut"},
          {"option_exit", ControlKind::Option, {}, {}, "btn_radio", "STRING_SHUT_OPTION_EXIT", "", "option_shut"},
          {"speed_tip", ControlKind::Control},
          {"option_nolimit_speed",
           ControlKind::Option,
           {},
           {},
           "btn_radio",
           "STRING_DOWNLOAD_NOLIMIT",
           "",
           "option_speed"},
          {"option_limit_speed", ControlKind::Option, {}, {}, "btn_radio", "", "", "option_speed"},
          {"text_speed", ControlKind::RichEdit, 114, 36},
          {"predlc_speed_tip", ControlKind::Control},
          {"predlc_option_nolimit_speed",
           ControlKind::Option,
           {},
           {},
           "btn_radio",
           "STRING_DOWNLOAD_NOLIMIT",
           "",
           "predlc_option_speed"},
          {"predlc_option_limit_speed", ControlKind::Option, {}, {}, "btn_radio", "", "", "predlc_option_speed"},
          {"predlc_text_speed", ControlKind::RichEdit, 114, 36}}},
        {"setting/tab_page1.xml",
         {{"local_tip", ControlKind::Control},
          {"btn_find_game", ControlKind::Button, {}, {}, "", "STRING_RESOURCE_FIND"},
          {"text_game_path", ControlKind::Label, 430, 30},
          {"btn_repair_game", ControlKind::Button, {}, {}, "", "STRING_RESOURCE_ONCE_REPAIR"}}},
        {"setting/tab_page2.xml",
         {{"btn_launcher_update", ControlKind::Button, {}, {}, "", "STRING_VERSION_LAUNCHER_UPDATE"},
          {"label_launcher_version", ControlKind::Label},
          {"btn_game_update", ControlKind::Button, {}, {}, "", "STRING_VERSION_GAME_UPDATE"},
          {"label_game_version", ControlKind::Label},
          {"btn_agreement", ControlKind::Button, {}, {}, "", "STRING_AGREEMENT"},
          {"btn_privacy", ControlKind::Button, {}, {}, "", "STRING_PRIVACY"}}},
    };
    // Returns the same static vector on every call, so both users see identical cases in identical
    // order.
    return cases;
}

// gtest calls this to print a parameter in failure messages; it prints only the file path instead
// of a byte dump of the struct.
void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.file; }

// Plain suffix test, so "predlc/popup_skin.xml" also counts as a window file.
bool IsWindowFile(const std::string& file) { return file.ends_with("skin.xml"); }

class SkinFileTest : public ::testing::TestWithParam<SkinCase> {
protected:
    // A fresh embedded skin per test instance. Its errors list collects whatever the kit reports
    // while building.
    test::EmbeddedSkin s;
};

TEST_P(SkinFileTest, LoadsAndHoldsEveryControlTheCodeBinds) {
    const SkinCase& c = GetParam();
    // Without a started skin, nothing below can build.
    ASSERT_TRUE(s.started);
    kit::SkinBuilder builder(s.skin, BrowserFactory);
    std::unique_ptr<kit::Box> root;
    if (IsWindowFile(c.file)) {
        kit::WindowAttributes attributes;
        // The window attributes are filled but not inspected here; WindowAttributesTest covers
        // them.
        root = builder.BuildWindowFile(c.file, attributes);
    } else {
        // Templates need an existing box to be filled into, picked by file name exactly as the
        // launcher would.
        root = TemplateTarget(c.file);
        ASSERT_TRUE(builder.FillFromTemplate(*root, c.file)) << c.file;
    }
    // The window branch reports failure only through a null root, so this check covers it. It is a
    // no-op for templates.
    ASSERT_NE(root, nullptr) << c.file;
    // gtest evaluates the streamed message only when the expectation fails, so front() is called
    // only when errors is non-empty.
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    // Every expected control is checked even after an earlier one fails, because CheckControl's
    // asserts return only from CheckControl.
    for (const Expected& e : c.controls) CheckControl(*root, e, c.file);
}

// Test names must be unique identifiers. The ".xml" suffix (the last four characters) is dropped
// and slashes become underscores, e.g. "main/tab_asset_none.xml" becomes "main_tab_asset_none".
INSTANTIATE_TEST_SUITE_P(EveryFile, SkinFileTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name = info.param.file.substr(0, info.param.file.size() - 4);
    for (char& ch : name) {
        if (ch == '/') ch = '_';
    }
    return name;
});

// The attributes one window file must yield when built through SkinWindow.
struct WindowCase {
    std::string folder;
    std::string file;
    kit::Size size;
    bool shadow;
    bool dims;  // expand "0,0" and edging 20 on all sides
};

// Printed as folder/file in failure messages.
void PrintTo(const WindowCase& w, std::ostream* os) { *os << w.folder << "/" << w.file; }

class WindowAttributesTest : public ::testing::TestWithParam<WindowCase> {};

// Each window gets its own embedded skin. The class name passed to SkinWindow plays no part in the
// checks.
TEST_P(WindowAttributesTest, GivesTheWindowItsSizeAndFrame) {
    const WindowCase& w = GetParam();
    test::EmbeddedSkin s;
    kit::SkinWindow window(s.skin, "Test", w.folder, w.file);
    ASSERT_TRUE(window.Build(BrowserFactory)) << w.folder << "/" << w.file;
    // These are the attributes read from the window file's root during Build.
    const auto& a = window.Attributes();
    EXPECT_EQ(a.size, w.size);
    EXPECT_EQ(a.shadowAttached, w.shadow);
    if (w.dims) {
        // Dimmed dialogs use expand and edging to make the window cover its owner rather than sit
        // at its own size.
        ASSERT_TRUE(a.expand.has_value());
        EXPECT_EQ(*a.expand, (kit::Size{0, 0}));
        EXPECT_EQ(a.edging, (kit::Insets{20, 20, 20, 20}));
        // The full-window layer dims the owner; the panel of the window's size sits in its middle.
        EXPECT_EQ(window.Root()->BkColour(), "transbkblack");
        // Exactly one child: the visible panel. Its size must equal the window size, e.g. 504x320
        // for msgbox, and it is centered both ways.
        ASSERT_EQ(window.Root()->Count(), 1u);
        auto* panel = window.Root()->ItemAt(0);
        EXPECT_EQ(panel->Width(), Length::Fixed(w.size.width));
        EXPECT_EQ(panel->Height(), Length::Fixed(w.size.height));
        EXPECT_EQ(panel->HorAlign(), kit::HAlign::Center);
        EXPECT_EQ(panel->VerAlign(), kit::VAlign::Center);
    } else {
        // Windows without dimming, here main and the pre-download popup, must not set expand at
        // all.
        EXPECT_FALSE(a.expand.has_value());
    }
}

// Seven windows. Both predlc files share a folder and differ by file, so the name joins folder and
// file minus ".xml", e.g. "predlc_popup_skin".
INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowAttributesTest,
                         ::testing::Values(WindowCase{"main", "skin.xml", {1340, 750}, true, false},
                                           WindowCase{"msgbox", "skin.xml", {504, 320}, false, true},
                                           WindowCase{"optionsbox", "skin.xml", {504, 320}, false, true},
                                           WindowCase{"predlc", "skin.xml", {580, 418}, false, true},
                                           WindowCase{"predlc", "popup_skin.xml", {318, 212}, false, false},
                                           WindowCase{"setup", "skin.xml", {584, 420}, false, true},
                                           WindowCase{"setting", "skin.xml", {844, 540}, false, true}),
                         [](const auto& info) {
                             return info.param.folder + "_" + info.param.file.substr(0, info.param.file.size() - 4);
                         });

// The main window's caption area is read as a rect from the window file. The loop then confirms
// that areas absent from the skin stay absent.
TEST(MainSkin, DragsByItsCaptionStripAndLacksTheUnusedAreas) {
    test::EmbeddedSkin s;
    kit::SkinWindow window(s.skin, "Launcher", "main", "skin.xml");
    ASSERT_TRUE(window.Build(BrowserFactory));
    // A 30-pixel-high strip at the top of the window acts as the drag area.
    EXPECT_EQ(window.Attributes().caption, (kit::Rect{0, 0, 0, 30}));
    for (const char* name : {"poster_frame", "scroll_pages", "dot_list", "btn_scroll_left", "btn_scroll_right",
                             "tab_labels", "tab_pages"}) {
        EXPECT_EQ(window.FindControl(name), nullptr) << name;
    }
    // The kit tells caption buttons apart by name: "minbtn" is one, while "btn_close" must not be
    // treated as one.
    EXPECT_TRUE(kit::IsCaptionButtonName("minbtn"));
    EXPECT_FALSE(kit::IsCaptionButtonName("btn_close"));
}

// The settings pages: the resource page must not hold a repair tip, and both speed fields must be
// single-line, plain, digits-only inputs that accept the return key.
TEST(SettingsSkin, ResourcePageHasNoRepairTipAndSpeedFieldsTakeDigitsAndReturn) {
    test::EmbeddedSkin s;
    kit::ListItem page1;
    ASSERT_TRUE(kit::FillFromTemplate(s.skin, page1, "setting/tab_page1.xml"));
    EXPECT_EQ(page1.FindSubControl("repair_tip"), nullptr);
    kit::ListItem page0;
    ASSERT_TRUE(kit::FillFromTemplate(s.skin, page0, "setting/tab_page0.xml"));
    for (const char* name : {"text_speed", "predlc_text_speed"}) {
        auto* field = page0.Find<kit::RichEdit>(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_TRUE(field->NumberOnly()) << name;
        EXPECT_TRUE(field->WantReturn()) << name;
        EXPECT_FALSE(field->MultiLine()) << name;
        EXPECT_FALSE(field->Rich()) << name;
    }
    // Built here without a custom-element factory.
    kit::SkinBuilder builder(s.skin);
    kit::WindowAttributes attributes;
    auto root = builder.BuildWindowFile("setting/skin.xml", attributes);
    ASSERT_NE(root, nullptr);
    auto* list = root->Find<kit::ListBox>("setting_pages");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->ShowsScrollBar());
    // The page list must show its scroll bar and keep 22 between its children.
    EXPECT_EQ(list->ChildMargin(), 22);
}

// Lays the main window out with its four asset pages and its pre-download pages filled in as the
// code fills them, and checks that the fixed-size parts keep their sizes inside the window.
TEST(MainSkin, LaysOutItsAreasInsideTheWindowAtTheirSizes) {
    // Uses its own skin and SkinWindow so it is independent of the parameterized tests.
    test::EmbeddedSkin s;
    kit::SkinWindow window(s.skin, "Launcher", "main", "skin.xml");
    ASSERT_TRUE(window.Build(BrowserFactory));
    auto* assets = window.Find<kit::TabBox>("tab_assets");
    auto* predlc = window.Find<kit::TabBox>("tab_predlc");
    ASSERT_NE(assets, nullptr);
    ASSERT_NE(predlc, nullptr);
    // Pages are added in this order, so index 2 is "download" in both boxes. This matches the
    // selection below and the static_casts that follow.
    for (const char* page : {"none", "setup", "download", "check"}) {
        auto* box = assets->Add(std::make_unique<kit::VBox>());
        ASSERT_TRUE(kit::FillFromTemplate(s.skin, *box, std::string("main/tab_asset_") + page + ".xml")) << page;
    }
    for (const char* page : {"none", "before", "download", "finish"}) {
        auto* box = predlc->Add(std::make_unique<kit::VBox>());
        ASSERT_TRUE(kit::FillFromTemplate(s.skin, *box, std::string("main/tab_predlc_") + page + ".xml")) << page;
    }
    // Both boxes show their download page, the busiest layout, so its progress bars and buttons
    // get real rects.
    ASSERT_TRUE(assets->SelectItem(2));
    ASSERT_TRUE(predlc->SelectItem(2));
    kit::FixedAdvanceMeasurer measurer(9, 20);
    // Laid out at 1340x750, the main window size that WindowAttributesTest expects. The client
    // rect below is that same area placed at the origin.
    window.Layout({1340, 750}, measurer);
    const kit::Rect client{0, 0, 1340, 750};

    struct Area {
        kit::Control* control;
        int width, height;
    };
    // Safe to treat as boxes, because every page added above is a VBox.
    auto* page = static_cast<kit::Box*>(assets->ItemAt(2));
    auto* prePage = static_cast<kit::Box*>(predlc->ItemAt(2));
    // Expected sizes in pixels after layout. The progress sizes repeat the fixed sizes checked in
    // Cases, now as actual rects.
    const std::vector<Area> areas = {{window.FindControl("webview"), 490, 305},
                                     {window.FindControl("webview_debug"), 490, 305},
                                     {window.FindControl("btn_game"), 262, 94},
                                     {assets, 950, 110},
                                     {page->FindSubControl("progress"), 848, 25},
                                     {page->FindSubControl("btn_download_ctrl"), 44, 44},
                                     {prePage->FindSubControl("box_hint"), 378, 64},
                                     {prePage->FindSubControl("progress"), 180, 4},
                                     {prePage->FindSubControl("btn_download_ctrl"), 56, 56},
                                     {window.FindControl("jump_links"), 1340, 56}};
    // Each area must have its exact size and lie wholly inside the client rect. The control's name
    // tags each failure.
    for (const Area& area : areas) {
        ASSERT_NE(area.control, nullptr);
        const kit::Rect r = area.control->GetRect();
        EXPECT_EQ(r.Width(), area.width) << area.control->Name();
        EXPECT_EQ(r.Height(), area.height) << area.control->Name();
        EXPECT_GE(r.left, client.left) << area.control->Name();
        EXPECT_GE(r.top, client.top) << area.control->Name();
        EXPECT_LE(r.right, client.right) << area.control->Name();
        EXPECT_LE(r.bottom, client.bottom) << area.control->Name();
    }
    // The game button sits under the pre-download area; neither covers the asset pages or the web view.
    auto overlaps = [](const kit::Rect& a, const kit::Rect& b) {
        // Strict comparisons, so rects that only share an edge do not count, e.g. a.right ==
        // b.left gives false.
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const kit::Rect game = window.FindControl("btn_game")->GetRect();
    const kit::Rect web = window.FindControl("webview")->GetRect();
    // The game button's top edge is at or below the pre-download box's bottom edge.
    EXPECT_GE(game.top, predlc->GetRect().bottom);
    for (const kit::Rect& r : {game, predlc->GetRect()}) {
        EXPECT_FALSE(overlaps(r, assets->GetRect()));
        EXPECT_FALSE(overlaps(r, web));
    }
    // The asset pages start at or below the web view's bottom edge.
    EXPECT_GE(assets->GetRect().top, web.bottom);
}

// A misspelt attribute would be dropped without a word; every one the skins write must be known.
void CheckAttributesKnown(const tinyxml2::XMLElement* e, const std::string& where) {
    // Walks every sibling at this level and recurses into each one's children, so the whole tree
    // is covered.
    for (; e != nullptr; e = e->NextSiblingElement()) {
        auto control = kit::SkinBuilder::CreateStandardControl(e->Name());
        // Elements that CreateStandardControl does not create are not checked themselves, but
        // their children still are.
        if (control) {
            for (const auto* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
                // "class" is skipped here; the classes are checked separately against global.xml.
                if (std::string_view(a->Name()) == "class") continue;
                // Each attribute is set on a fresh control of the element's kind. A false return
                // means the kit does not recognise the attribute there.
                EXPECT_TRUE(control->SetAttribute(a->Name(), a->Value()))
                    << where << ": " << e->Name() << " " << a->Name();
            }
        }
        CheckAttributesKnown(e->FirstChildElement(), where);
    }
}

// Checks every file listed in Cases, then every class in global.xml.
TEST(SkinAttributes, AreAllKnownToTheKit) {
    test::EmbeddedSkin s;
    for (const SkinCase& c : Cases()) {
        // A missing file becomes an empty string; tinyxml2 rejects an empty document, so the parse
        // assertion fails for it.
        std::string xml = s.skin.ReadThemeFile(c.file).value_or("");
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS) << c.file;
        // Starts at the root's first child, so the window attributes on the root element itself
        // are not passed to a control here.
        CheckAttributesKnown(doc.RootElement()->FirstChildElement(), c.file);
    }
    // Classes, each on the kind of control that takes it.
    const std::map<std::string, std::string> kinds = {{"btn_radio", "Option"},        {"btn_check", "CheckBox"},
                                                      {"progress_white", "Progress"}, {"progress_yellow", "Progress"},
                                                      {"caption", "Control"},         {"font_title", "Label"}};
    std::string xml = s.skin.ReadThemeFile("global.xml").value_or("");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS);
    // Each Class element of global.xml is applied to a control of the kind that uses it.
    for (const auto* c = doc.RootElement()->FirstChildElement("Class"); c; c = c->NextSiblingElement("Class")) {
        std::string name = c->Attribute("name");
        if (name.ends_with("scrollbar")) continue;  // read by the scrolling boxes themselves
        auto it = kinds.find(name);
        // Classes not in the map are tried on a Button.
        auto control = kit::SkinBuilder::CreateStandardControl(it != kinds.end() ? it->second : "Button");
        for (const auto* a = c->FirstAttribute(); a != nullptr; a = a->Next()) {
            std::string attribute = a->Name();
            if (attribute == "name") continue;
            // A leading underscore is dropped before setting, e.g. "_width" is set as "width".
            if (attribute.starts_with("_")) attribute = attribute.substr(1);
            EXPECT_TRUE(control->SetAttribute(attribute, a->Value())) << "class " << name << ": " << attribute;
        }
    }
}

}  // namespace
