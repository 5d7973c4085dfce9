// Builds the gallery skin and checks every control's rectangle against the layout rules.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/model/box.h"
#include "kit/model/image_string.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "tests/kit_model/gallery_fixture.h"

namespace {

using kit::Rect;

// Each test gets a fresh gallery skin and a window over gallery/skin.xml.
class KitGalleryLayout : public ::testing::Test {
protected:
    void Build(const kit::CustomControlFactory& factory = {}) {
        // A failed ASSERT here ends only Build, so the calling test carries on and reports its own
        // mismatches as well.
        ASSERT_TRUE(window.Build(factory));
        window.Layout(window.Attributes().size, test::Measurer());
    }
    Rect RectOf(const std::string& name) {
        kit::Control* c = window.FindControl(name);
        // A missing name records a failure and returns an empty Rect, so the caller's comparison
        // fails readably instead of dereferencing null.
        EXPECT_NE(c, nullptr) << name;
        return c != nullptr ? c->GetRect() : Rect{};
    }

    test::GallerySkin gallery;
    // gallery is declared first, so its skin is started before the window is built on it.
    kit::SkinWindow window{gallery.skin, "Gallery", "gallery", "skin.xml"};
};

struct Expected {
    const char* name;
    Rect rect;
};

TEST_F(KitGalleryLayout, RectanglesFollowTheLayoutRules) {
    Build();
    EXPECT_TRUE(gallery.errors.empty());
    // Build laid the window out at this size, which comes from the skin's window attributes.
    EXPECT_EQ(window.Attributes().size, (kit::Size{400, 400}));
    // The vertical trace is 10+30=40, then +5 gives 45..85, 90..150, 155..195, 200..226, 231..349
    // and 354..390. The list's 118 is 400 minus 20 padding, minus 6 margins of 5, minus 232 for
    // the other rows. In the caption row each start overlaps the previous end by 4: title ends at
    // 70 and the spacer starts at 66, which leaves the spacer 295 wide.
    const Expected expected[] = {
        // VBox with padding 10 and child margin 5; the list stretches over what the others leave.
        {"root", {0, 0, 400, 400}},
        {"caption_row", {10, 10, 390, 40}},
        {"row_margins", {10, 45, 390, 85}},
        {"overlap", {10, 90, 390, 150}},
        {"tabs", {10, 155, 390, 195}},
        {"options_row", {10, 200, 390, 226}},  // auto height: its tallest child
        {"list", {10, 231, 390, 349}},
        {"edit_row", {10, 354, 390, 390}},
        // HBox with child margin -4: auto label, stretch spacer, fixed buttons centred vertically.
        {"title", {10, 10, 70, 40}},
        {"spacer", {66, 10, 361, 40}},
        {"minbtn", {357, 15, 377, 35}},
        {"btn_close", {373, 17, 390, 33}},  // size from its class
        // Margins, bottom alignment, two stretch children sharing, an auto button with text padding.
        {"lbl_fixed", {15, 65, 65, 85}},
        {"stretch_a", {70, 50, 212, 80}},
        {"stretch_b", {212, 45, 354, 85}},
        {"btn_auto", {354, 53, 390, 77}},
        // Overlapping box: centred, right-bottom with margin, floating at its position.
        {"ov_center", {190, 115, 210, 125}},
        {"ov_right", {354, 124, 384, 144}},
        {"ov_float", {15, 95, 35, 105}},
        // A box sized by its content, with padding and a negative child margin; a wrapped label.
        {"auto_box", {10, 155, 90, 209}},
        {"auto_l1", {20, 160, 60, 176}},
        {"auto_l2", {20, 172, 80, 204}},
        {"opt_a", {10, 200, 110, 224}},
        {"chk", {210, 200, 310, 226}},
        {"progress", {310, 211, 390, 214}},
        {"item0", {10, 231, 390, 281}},
        {"item1", {10, 283, 390, 333}},
        {"edit", {10, 354, 124, 390}},
        {"multi", {124, 354, 390, 390}},
    };
    // In row_margins the stretch pair shares 70..354 equally at 142 each. auto_box is
    // 5+16-4+32+5=54 tall: auto_l1 is one 16-pixel line, and auto_l2 starts 4 above l1's bottom
    // and wraps to two lines. That makes auto_box taller than the 40-pixel tab box.
    for (const auto& e : expected) EXPECT_EQ(RectOf(e.name), e.rect) << e.name;
}

TEST_F(KitGalleryLayout, TabBoxShowsOnePageAndAutoSizesComeFromImages) {
    Build();
    auto* tabs = window.Find<kit::TabBox>("tabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->CurSel(), 0);
    EXPECT_TRUE(window.FindControl("page0")->IsVisible());
    EXPECT_FALSE(window.FindControl("page1")->IsVisible());
    ASSERT_TRUE(tabs->SelectItem(1));
    // Selecting an index the tab box does not have is refused.
    EXPECT_FALSE(tabs->SelectItem(3));
    // Selecting a page only marks the window dirty, so Layout must run again before the rectangles
    // are read.
    EXPECT_TRUE(window.NeedsLayout());
    window.Layout({400, 400}, test::Measurer());
    EXPECT_FALSE(window.FindControl("page0")->IsVisible());
    EXPECT_EQ(RectOf("page1"), (Rect{10, 155, 390, 195}));
    // The 30-pixel image sits (40-30)/2 = 5 below the tab box's top of 155.
    EXPECT_EQ(RectOf("btn_pause_img"), (Rect{10, 160, 50, 190}));  // 40x30 image, centred
    EXPECT_EQ(RectOf("logo"), (Rect{50, 155, 110, 175}));          // no "en" variant: logo.png
    EXPECT_EQ(RectOf("maxed"), (Rect{110, 155, 134, 171}));        // auto width held to maxwidth
    // Hidden controls take no mouse.
    EXPECT_EQ(window.ControlAt({20, 160}), window.FindControl("btn_pause_img"));
}

TEST(KitGalleryLanguageVariant, ChineseLogoVariantIsUsedWhenTheArchiveHasIt) {
    test::GallerySkin gallery("zh_CN");
    kit::SkinWindow window(gallery.skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(window.Build());
    window.Find<kit::TabBox>("tabs")->SelectItem(1);
    window.Layout({400, 400}, test::Measurer());
    kit::Control* logo = window.FindControl("logo");
    EXPECT_EQ(logo->ResolveImageFile("logo.png", true), "resources/themes/default/gallery/logo_zh_CN.png");
    // The zh_CN variant is 70 wide, against 60 for logo.png, so the rectangle widens to 120.
    EXPECT_EQ(logo->GetRect(), (Rect{50, 155, 120, 175}));
    EXPECT_EQ(logo->ImageEntry(logo->ImagesToPaint().front()), "resources/themes/default/gallery/logo_zh_CN.png");
    test::GallerySkin korean("ko");
    // The Korean skin has no variant file, so it falls back to logo.png.
    EXPECT_EQ(korean.skin.ImageEntry("gallery", "logo.png", true), "resources/themes/default/gallery/logo.png");
}

TEST_F(KitGalleryLayout, TemplateItemsJoinTheListAndTheScrollBarTakesItsStrip) {
    Build();
    auto* list = window.Find<kit::ListBox>("list");
    ASSERT_NE(list, nullptr);
    // With the two fixed items the content (0..102) fits the 118-pixel viewport, so there is no
    // range and no bar.
    EXPECT_EQ(list->ScrollRange(), 0);
    EXPECT_TRUE(list->ScrollBarRect().IsEmpty());

    auto item = std::make_unique<kit::ListItem>();
    ASSERT_TRUE(kit::FillFromTemplate(gallery.skin, *item, "gallery/item.xml"));
    // The template fixes the item's height at 50.
    EXPECT_EQ(item->Height(), kit::Length::Fixed(50));
    kit::ListItem* added = list->Add(std::move(item));
    ASSERT_NE(window.FindControl("item_text"), nullptr);
    EXPECT_EQ(window.Find<kit::Label>("item_text")->GetText(), "from template");
    // Adding attaches the item and its children to the list's window, so FindControl sees
    // item_text.
    EXPECT_EQ(added->Window(), &window);

    window.Layout({400, 400}, test::Measurer());
    // With a third item the content overflows, so the 14-pixel bar takes 376..390 and every item
    // narrows to end at 376.
    EXPECT_EQ(list->ScrollBarRect(), (Rect{376, 231, 390, 349}));
    EXPECT_EQ(RectOf("item0"), (Rect{10, 231, 376, 281}));
    EXPECT_EQ(added->GetRect(), (Rect{10, 335, 376, 385}));
    EXPECT_EQ(list->ItemOffsets(), (std::vector<int>{0, 52, 104}));
    // The content height is 104+50=154 against a 118-pixel viewport, so the range is 154-118=36.
    EXPECT_EQ(list->ScrollRange(), 36);
    kit::ScrollBarStyle style = list->BarStyle();
    EXPECT_EQ(style.thickness, 14);
    EXPECT_FALSE(style.showButtons);
    EXPECT_EQ(kit::ParseImageString(style.thumbNormalImage).corner, (kit::Insets{0, 7, 0, 7}));
    EXPECT_EQ(list->ThumbRect(), (Rect{376, 231, 390, 321}));  // 118 of 154 visible: 90 of 118 pixels

    int scrollEvents = 0;
    list->AttachEvent(kit::EventType::ScrollChange, [&](const kit::Event&) { return ++scrollEvents, true; });
    // The first change raises the one ScrollChange event counted below; 100 is held to 36, so the
    // added item moves from 335 to 299.
    list->SetScrollPos(100);  // held to the range
    EXPECT_EQ(list->ScrollPos(), 36);
    EXPECT_EQ(added->GetRect(), (Rect{10, 299, 376, 349}));
    EXPECT_EQ(RectOf("item_text").top, 299);
    // The thumb sits at the bar's end: 231 plus the 28 free pixels gives 259, running to 349.
    EXPECT_EQ(list->ThumbRect(), (Rect{376, 259, 390, 349}));
    // A dragged thumb: its start along the bar gives the position (28 free pixels for a range of 36),
    // held to the bar's ends.
    struct Drop {
        int thumbStart;
        int pos;
    };
    for (const Drop& d : {Drop{231, 0}, Drop{259, 36}, Drop{245, 18}, Drop{232, 1}, Drop{100, 0}, Drop{999, 36}}) {
        // The position is (thumbStart-231)*36/28: 245 gives 14*36/28 = 18, 232 gives 1.29, which
        // becomes 1, and 100 and 999 are held to 0 and 36.
        EXPECT_EQ(list->ScrollPosForThumbAt(d.thumbStart), d.pos) << d.thumbStart;
    }
    list->SetScrollEventsSuppressed(true);
    list->SetScrollPos(0);
    // With events suppressed, moving back to 0 still repositions the items but raises no second
    // event.
    EXPECT_EQ(scrollEvents, 1);
    EXPECT_EQ(RectOf("item0"), (Rect{10, 231, 376, 281}));
}

TEST_F(KitGalleryLayout, PaintOrderClipsScrolledItemsToTheViewport) {
    Build();
    auto* list = window.Find<kit::ListBox>("list");
    auto item = std::make_unique<kit::ListItem>();
    ASSERT_TRUE(kit::FillFromTemplate(gallery.skin, *item, "gallery/item.xml"));
    list->Add(std::move(item));
    window.Layout({400, 400}, test::Measurer());
    list->SetScrollPos(20);
    std::vector<std::string> names;
    std::map<std::string, Rect> clips;
    // The callback receives each control it visits with the clip rectangle it paints into. Root
    // comes first, the list comes before its items, and the hidden page is not visited.
    kit::VisitPaintOrder(*window.Root(), [&](kit::Control& c, const Rect& clip) {
        names.push_back(c.Name());
        clips[c.Name()] = clip;
    });
    EXPECT_EQ(names.front(), "root");
    EXPECT_EQ(std::count(names.begin(), names.end(), "page1"), 0);  // hidden page
    EXPECT_LT(std::find(names.begin(), names.end(), "list") - names.begin(),
              std::find(names.begin(), names.end(), "item0") - names.begin());
    // At a scroll of 20, item0 spans 211..261 and is cut to the viewport's top at 231.
    EXPECT_EQ(clips["item0"], (Rect{10, 231, 376, 261}));  // scrolled up by 20, cut at the top
    EXPECT_EQ(clips["item0_text"], (Rect{10, 231, 376, 261}));
    EXPECT_EQ(clips["auto_l2"], (Rect{20, 172, 80, 195}));  // cut by the tab box's bottom
}

TEST_F(KitGalleryLayout, CustomElementsNeedTheWindowsFactory) {
    Build();
    // Without a factory, the CefControl element yields no control, so webview is absent.
    EXPECT_EQ(window.FindControl("webview"), nullptr);

    kit::SkinWindow withBrowser(gallery.skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(withBrowser.Build([](std::string_view element) -> std::unique_ptr<kit::Control> {
        if (element == "CefControl") return std::make_unique<kit::CustomControl>(std::string(element));
        return nullptr;
    }));
    withBrowser.Layout({400, 400}, test::Measurer());
    auto* web = withBrowser.Find<kit::CustomControl>("webview");
    ASSERT_NE(web, nullptr);
    // Here webview takes the row's last 50 pixels, so multi shrinks from 390 to 340.
    EXPECT_EQ(web->GetRect(), (Rect{340, 354, 390, 390}));
    EXPECT_EQ(withBrowser.FindControl("multi")->GetRect(), (Rect{124, 354, 340, 390}));
}

TEST_F(KitGalleryLayout, FindByNameInWindowAndInsideABox) {
    Build();
    EXPECT_EQ(window.Find<kit::Button>("btn_close")->Name(), "btn_close");
    // Find returns null when the name exists but the control is of another type.
    EXPECT_EQ(window.Find<kit::Button>("title"), nullptr);  // a label, not a button
    EXPECT_EQ(window.FindControl("no_such_control"), nullptr);
    auto* overlap = window.Find<kit::Box>("overlap");
    EXPECT_NE(overlap->FindSubControl("ov_float"), nullptr);
    // FindSubControl searches only inside this box; edit lives in another row.
    EXPECT_EQ(overlap->FindSubControl("edit"), nullptr);
}

TEST_F(KitGalleryLayout, CaptionStripDragsExceptOverClickableControls) {
    Build();
    EXPECT_TRUE(window.InCaption({200, 20}));
    // (365, 25) falls inside minbtn at 357..377 by 15..35.
    EXPECT_FALSE(window.InCaption({365, 25}));  // minbtn
    EXPECT_FALSE(window.InCaption({200, 60}));  // below the strip
}

TEST_F(KitGalleryLayout, RemovedAndAddedChildrenReflow) {
    Build();
    auto* row = window.Find<kit::HBox>("row_margins");
    ASSERT_TRUE(row->Remove(window.FindControl("stretch_b")));
    EXPECT_EQ(window.FindControl("stretch_b"), nullptr);
    auto extra = std::make_unique<kit::Control>();
    extra->SetName("extra");
    extra->SetFixedWidth(kit::Length::Fixed(10));
    row->AddAt(std::move(extra), 0);
    window.Layout({400, 400}, test::Measurer());
    // The new 10-wide child starts the row at 10..20. lbl_fixed keeps its 5-pixel margin and moves
    // from 15 to 25, and stretch_a alone fills 80..354 up to btn_auto.
    EXPECT_EQ(RectOf("extra"), (Rect{10, 45, 20, 85}));
    EXPECT_EQ(RectOf("lbl_fixed"), (Rect{25, 65, 75, 85}));
    EXPECT_EQ(RectOf("stretch_a"), (Rect{80, 50, 354, 80}));
}

TEST_F(KitGalleryLayout, AMovedChildKeepsItsStateAndReflowsAtItsNewIndex) {
    Build();
    auto* row = window.Find<kit::HBox>("row_margins");
    kit::Control* label = window.FindControl("lbl_fixed");
    label->SetToolTip("kept");
    const std::size_t count = row->Count();
    // The row holds four children, so index 99 lands on the last place, 3. The second move to 0
    // finds the label already there.
    struct Case {
        std::size_t index;
        int expected;
    };
    // Past the end means the last place; moving to where it stands changes nothing.
    for (const Case& c : {Case{2, 2}, Case{99, 3}, Case{0, 0}, Case{0, 0}}) {
        ASSERT_TRUE(row->MoveChild(label, c.index));
        EXPECT_EQ(row->IndexOf(label), c.expected);
        EXPECT_EQ(row->Count(), count);
        EXPECT_EQ(window.FindControl("lbl_fixed"), label);
        EXPECT_EQ(label->ToolTip(), "kept");
    }
    ASSERT_TRUE(row->MoveChild(label, 99));
    window.Layout({400, 400}, test::Measurer());
    // Last in the row now: the label at the row's right end, its margins kept, the stretch control first.
    EXPECT_EQ(RectOf("lbl_fixed"), (Rect{335, 65, 385, 85}));
    // The label's right end 385 keeps its 5-pixel margin from 390, and stretch_a now leads the
    // row.
    EXPECT_EQ(RectOf("stretch_a").left, 10);
    // ov_center belongs to another box, so this row refuses to move it.
    EXPECT_FALSE(row->MoveChild(window.FindControl("ov_center"), 0));
}

// A box with the attributes and children given, laid out as a skin file would have it.
struct ExtremeCase {
    const char* what;
    bool horizontal;
    // These are name and value pairs, given to SetAttribute exactly as a skin file's attributes
    // would be.
    std::vector<std::pair<std::string, std::string>> boxAttributes;
    std::vector<std::vector<std::pair<std::string, std::string>>> children;
    kit::Size estimated;           // of the box, given 400 x 400
    std::vector<Rect> childRects;  // arranged in {0, 0, 400, 400}
};

TEST(KitLayoutArithmetic, ExtremeSizesAndPaddingsSaturateInsteadOfWrapping) {
    // Trace: 2000000000 twice exceeds kMax, so the estimate and the second child's right edge stop
    // at kMax. A child starting at kMax keeps zero width. Padding of kMax on top and bottom pins
    // the child at kMax. Margins of kMin pin every child's top at kMin, and each bottom is
    // kMin+10.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const ExtremeCase cases[] = {
        {"two huge children side by side",
         true,
         {{"width", "auto"}, {"height", "10"}},
         {{{"width", "2000000000"}}, {{"width", "2000000000"}}},
         {kMax, 10},
         {{0, 0, 2000000000, 400}, {2000000000, 0, kMax, 400}}},
        {"the child after a full-width one",
         true,
         {},
         {{{"width", "2147483647"}}, {{"width", "100"}}},
         {400, 400},
         {{0, 0, kMax, 400}, {kMax, 0, kMax, 400}}},
        {"huge padding on both sides",
         false,
         {{"height", "auto"}, {"padding", "0,2147483647,0,2147483647"}},
         {{{"height", "10"}}},
         {400, kMax},
         {{0, kMax, 400, kMax}}},
        {"huge margins and a negative child margin",
         false,
         {{"height", "auto"}, {"childmargin", "-2147483648"}},
         {{{"height", "10"}, {"margin", "0,-2147483648,0,0"}}, {{"height", "10"}}, {{"height", "10"}}},
         {400, kMin},
         {{0, kMin, 400, kMin + 10}, {0, kMin, 400, kMin + 10}, {0, kMin, 400, kMin + 10}}},
    };
    for (const ExtremeCase& c : cases) {
        std::unique_ptr<kit::Box> box;
        if (c.horizontal) box = std::make_unique<kit::HBox>();
        else box = std::make_unique<kit::VBox>();
        for (const auto& [name, value] : c.boxAttributes) box->SetAttribute(name, value);
        std::vector<kit::Control*> children;
        for (const auto& attributes : c.children) {
            auto child = std::make_unique<kit::Control>();
            for (const auto& [name, value] : attributes) child->SetAttribute(name, value);
            children.push_back(box->Add(std::move(child)));
        }
        // The boxes are laid out without a window: EstimateSize and then Arrange, both using the
        // fixed measurer.
        kit::LayoutContext ctx{test::Measurer()};
        EXPECT_EQ(box->EstimateSize({400, 400}, ctx), c.estimated) << c.what;
        box->Arrange({0, 0, 400, 400}, ctx);
        for (std::size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->GetRect(), c.childRects[i]) << c.what << ", child " << i;
        }
    }
}

TEST(KitSkinFiles, MissingOrMalformedFilesAreReportedAndBuildNothing) {
    test::GallerySkin gallery;
    kit::SkinWindow missing(gallery.skin, "X", "gallery", "nothing.xml");
    EXPECT_FALSE(missing.Build());
    EXPECT_EQ(missing.Root(), nullptr);
    kit::SkinWindow broken(gallery.skin, "X", "gallery", "broken.xml");
    EXPECT_FALSE(broken.Build());
    kit::Box box;
    EXPECT_FALSE(kit::FillFromTemplate(gallery.skin, box, "gallery/broken.xml"));
    EXPECT_EQ(box.Count(), 0u);
    // broken.xml is reported twice, once by the window build and once by the template fill, and
    // the failed fill adds no children.
    EXPECT_EQ(gallery.errors, (std::vector<std::string>{"Failed to load xml file gallery/nothing.xml",
                                                        "Failed to load xml file gallery/broken.xml",
                                                        "Failed to load xml file gallery/broken.xml"}));
}

}  // namespace

namespace {

// The launcher's own skins build with the kit: every window and template, no load failures, and the
// controls the code binds in the main window are there with the sizes its skin gives them.
TEST(KitLauncherSkins, ARootThatSizesItselfLeavesTheRestOfTheWindowEmpty) {
    // The archive is rooted at the source tree, so the launcher's own resources are read as loose
    // files.
    kit::ResourceArchive archive(LAUNCHER_SOURCE_DIR);
    kit::LanguageTable language;
    kit::Skin skin(archive, language);
    ASSERT_TRUE(skin.Start("resources/", "themes/default", "en"));
    // The hover panel: 318 by 212, one box sized by its labels.
    kit::SkinWindow popup(skin, "PreDlcPopupForm", "predlc", "popup_skin.xml");
    ASSERT_TRUE(popup.Build());
    popup.Layout(popup.Attributes().size, test::Measurer());
    const Rect root = popup.Root()->GetRect();
    EXPECT_EQ(root.left, 0);
    EXPECT_EQ(root.top, 0);
    // Its widest label (310) with the box's padding of 10 on each side does not fit 318: held to the window.
    EXPECT_EQ(root.Width(), 318);
    EXPECT_LT(root.Height(), 212);
    // The root ends 5 below its last label, so the band beneath it down to 212 belongs to no
    // control.
    EXPECT_EQ(root.bottom, popup.FindControl("text_dlc_speed")->GetRect().bottom + 5);
    EXPECT_EQ(popup.ControlAt({5, 211}), nullptr) << "the empty band takes no mouse";

    // A root that stretches fills the window as before.
    kit::SkinWindow msgbox(skin, "MsgBox", "msgbox", "skin.xml");
    ASSERT_TRUE(msgbox.Build());
    msgbox.Layout({600, 400}, test::Measurer());
    // A stretching root fills any size given to Layout, here 600 by 400.
    EXPECT_EQ(msgbox.Root()->GetRect(), (Rect{0, 0, 600, 400}));
}

TEST(KitLauncherSkins, EveryWindowAndTemplateBuilds) {
    kit::ResourceArchive archive(LAUNCHER_SOURCE_DIR);
    kit::LanguageTable language;
    kit::Skin skin(archive, language);
    std::vector<std::string> errors;
    skin.SetErrorCallback([&](const std::string& m) { errors.push_back(m); });
    ASSERT_TRUE(skin.Start("resources/", "themes/default", "en"));
    const std::filesystem::path theme = std::filesystem::path(LAUNCHER_SOURCE_DIR) / "resources/themes/default";
    int files = 0;
    // Every xml file under the theme except global.xml is filled into a throwaway Box; the count
    // guards against a walk that finds nothing and passes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theme)) {
        if (entry.path().extension() != ".xml" || entry.path().filename() == "global.xml") continue;
        std::string relative = std::filesystem::relative(entry.path(), theme).generic_string();
        if (relative.starts_with("menu/")) continue;  // menu templates no control factory knows
        kit::Box target;
        EXPECT_TRUE(kit::FillFromTemplate(skin, target, relative)) << relative;
        ++files;
    }
    EXPECT_GT(files, 0);
    // gtest streams the message only when the check fails, so front() is read only when errors has
    // entries.
    EXPECT_TRUE(errors.empty()) << errors.front();

    kit::SkinWindow main(skin, "Launcher", "main", "skin.xml");
    // The factory supplies CefControl, so both webview controls exist to be checked.
    ASSERT_TRUE(main.Build([](std::string_view e) -> std::unique_ptr<kit::Control> {
        return e == "CefControl" ? std::make_unique<kit::CustomControl>(std::string(e)) : nullptr;
    }));
    main.Layout(main.Attributes().size, test::Measurer());
    // Laying out at the skin's own size of 1340 by 750 gives the widths and heights checked below.
    EXPECT_EQ(main.Attributes().size, (kit::Size{1340, 750}));
    for (const char* name :
         {"wnd_title", "text_version", "btn_settings", "minbtn", "btn_close", "text_title_main", "text_title_sub",
          "webview", "webview_debug", "tab_predlc", "tab_assets", "btn_game", "jump_links"}) {
        EXPECT_NE(main.FindControl(name), nullptr) << name;
    }
    EXPECT_EQ(main.FindControl("tab_assets")->GetRect().Width(), 950);
    EXPECT_EQ(main.FindControl("webview")->GetRect().Width(), 490);
    EXPECT_EQ(main.FindControl("webview")->GetRect().Height(), 305);
    EXPECT_EQ(main.FindControl("jump_links")->GetRect().Height(), 56);
}

}  // namespace
