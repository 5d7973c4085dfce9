// Attribute, image string, colour and global.xml parsing, and the placeholder helper.
#include <gtest/gtest.h>

#include "kit/model/image_string.h"
#include "kit/model/skin_globals.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"
#include "tests/kit_model/gallery_fixture.h"

namespace {

// A bare string with no key='value' pairs is taken whole as the file name, with no dest and a fade
// of 255 by default.
TEST(KitImageStrings, BareNamesAndKeyValueLists) {
    kit::ImageString bare = kit::ParseImageString("bg.png");
    EXPECT_EQ(bare.file, "bg.png");
    EXPECT_FALSE(bare.dest.has_value());
    EXPECT_EQ(bare.fade, 255);

    // Each key fills its own field: corner and source give four numbers each, while dest here
    // gives only three.
    kit::ImageString full = kit::ParseImageString(
        "file='../public/bk_shadow.png' corner='30,30,30,30' source='1,2,3,4' dest='0,0,24' fade='80'");
    EXPECT_EQ(full.file, "../public/bk_shadow.png");
    EXPECT_EQ(full.corner, (kit::Insets{30, 30, 30, 30}));
    EXPECT_EQ(full.source, (kit::Rect{1, 2, 3, 4}));
    EXPECT_EQ(full.dest, (kit::Rect{0, 0, 24, 0}));  // values missing at the end are 0
    EXPECT_EQ(full.fade, 80);

    // A fade above 255 is clamped to 255 rather than kept or rejected. An empty string parses to
    // an empty file name without failing.
    EXPECT_EQ(kit::ParseImageString("file='a.png' fade='999'").fade, 255);
    EXPECT_EQ(kit::ParseImageString("").file, "");
}

// ParseHexColour reads '#' and eight hex digits as one 32-bit value. Blue() gives the lowest byte,
// so 0xff006DD9 yields 0xD9.
TEST(KitColours, HexValuesAndNamesFromGlobals) {
    EXPECT_EQ(kit::ParseHexColour("#80000000"), (kit::Colour{0x80000000u}));
    EXPECT_EQ(kit::ParseHexColour("#ff006DD9")->Blue(), 0xD9);
    // A string with too few digits, or a name with no '#', gives no value here. Names are resolved
    // only through a skin's globals, as below.
    EXPECT_FALSE(kit::ParseHexColour("#ff00").has_value());
    EXPECT_FALSE(kit::ParseHexColour("red").has_value());

    // ResolveColour accepts both colour names defined in the gallery's globals and literal hex
    // values.
    test::GallerySkin gallery;
    // The later of two definitions holds; an unknown name draws nothing.
    EXPECT_EQ(gallery.skin.ResolveColour("blue"), (kit::Colour{0xff006DD9u}));
    EXPECT_EQ(gallery.skin.ResolveColour("#ff112233"), (kit::Colour{0xff112233u}));
    // A name the globals do not define gives no colour at all rather than a default one.
    EXPECT_FALSE(gallery.skin.ResolveColour("splitline_level1").has_value());
}

// DefaultFontId reports the font the gallery's globals mark as default. Font looks fonts up by id
// and returns their bold, size, underline and name fields.
TEST(KitGlobals, FontsWithTheLastDefaultAndClassesWithUnderscoreValues) {
    test::GallerySkin gallery;
    const kit::SkinGlobals& g = gallery.skin.Globals();
    EXPECT_EQ(g.DefaultFontId(), "system_button_12");
    EXPECT_EQ(g.Font("system_bold_16")->bold, true);
    EXPECT_EQ(g.Font("system_bold_16")->size, 16);
    EXPECT_TRUE(g.Font("system_underline_12")->underline);
    // An empty id and an unknown id both fall back to the default font instead of giving null.
    EXPECT_EQ(g.Font("")->id, "system_button_12");
    EXPECT_EQ(g.Font("unknown")->name, "button");

    // Sizes are clamped as they are read, as the skin's other sizes are.
    kit::SkinGlobals sized;
    // A separate SkinGlobals parsed from inline XML checks the clamping at both ends of the size
    // range.
    ASSERT_TRUE(
        sized.Parse("<Global><Font id='huge' size='2147483647'/><Font id='large' size='4096'/>"
                    "<Font id='real' size='64'/><Font id='negative' size='-2147483648'/></Global>"));
    // Both INT_MAX and 4096 land on kMaxSkinFontPixels, so that bound is at most 4096. Because 64
    // passes unchanged, the bound is at least 64.
    EXPECT_EQ(sized.Font("huge")->size, kit::kMaxSkinFontPixels);
    EXPECT_EQ(sized.Font("large")->size, kit::kMaxSkinFontPixels);
    EXPECT_EQ(sized.Font("real")->size, 64);
    EXPECT_EQ(sized.Font("negative")->size, 0);
    // Class returns a named class's attributes as key/value pairs, or null for an unknown name.
    // progress_white must hold value="0".
    const kit::AttributeList* progress = g.Class("progress_white");
    ASSERT_NE(progress, nullptr);
    EXPECT_NE(std::find(progress->begin(), progress->end(), std::make_pair(std::string("value"), std::string("0"))),
              progress->end());
    EXPECT_EQ(g.Class("no_class"), nullptr);
}

// Attributes apply in the order they are set, so a class expands where it stands in that order. A
// later own attribute overrides the class, and a later class overrides earlier own attributes.
TEST(KitAttributes, ClassAppliesWhereItStands) {
    test::GallerySkin gallery;
    // The free-standing buttons below belong to no window. The class they name is found in the
    // skin made current here.
    gallery.skin.MakeCurrent();
    kit::Button first;
    first.SetAttribute("class", "btn_close");
    first.SetAttribute("width", "30");
    EXPECT_EQ(first.Width(), kit::Length::Fixed(30));  // own attribute after the class wins
    kit::Button late;
    late.SetAttribute("width", "30");
    late.SetAttribute("class", "btn_close");
    // Besides the width of 17, btn_close turns hot fading off. The button also keeps the class
    // name it was given.
    EXPECT_EQ(late.Width(), kit::Length::Fixed(17));  // the class written later wins
    EXPECT_FALSE(late.FadeHot());
    EXPECT_EQ(late.ClassName(), "btn_close");
}

TEST(KitAttributes, ClassSwitchedAtRunTimeKeepsARememberedSize) {
    test::GallerySkin gallery;
    kit::SkinWindow window(gallery.skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(window.Build());
    // The tab is selected before Layout so that the measured rect reflects that page being shown.
    window.Find<kit::TabBox>("tabs")->SelectItem(1);
    window.Layout({400, 400}, test::Measurer());
    auto* button = window.Find<kit::Button>("btn_pause_img");
    EXPECT_EQ(button->GetRect().Width(), 40);
    // These copies are taken before SetClass and checked at the end. They show that the 40 pixels
    // were not a fixed width: both dimensions were auto.
    kit::Length width = button->Width();
    kit::Length height = button->Height();
    // SetClass returns true for a known class and replaces the button's state images with the
    // class's ones.
    ASSERT_TRUE(button->SetClass("btn_continue"));
    EXPECT_EQ(button->StateImages().normal, "file='../public/radio_normal.png'");
    window.Layout({400, 400}, test::Measurer());
    EXPECT_EQ(button->GetRect().Width(), 24);  // auto: the new image's size
    // Fixed sizes set by code after the switch take over. At left 10 and top 160, a size of 40 by
    // 30 gives the rect {10, 160, 50, 190}.
    button->SetFixedWidth(kit::Length::Fixed(40));
    button->SetFixedHeight(kit::Length::Fixed(30));
    window.Layout({400, 400}, test::Measurer());
    EXPECT_EQ(button->GetRect(), (kit::Rect{10, 160, 50, 190}));
    EXPECT_TRUE(width.IsAuto() && height.IsAuto());
    // An unknown class name is refused with false.
    EXPECT_FALSE(button->SetClass("no_such_class"));
}

// A single built gallery window checks that attributes from skin.xml reach each kind of control:
// texts and text ids, fonts, alignment, per-state colours, images, class values, option groups,
// edit flags and the window's own attributes.
TEST(KitAttributes, GalleryControlsCarryTheirAttributes) {
    test::GallerySkin gallery;
    kit::SkinWindow window(gallery.skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(window.Build());
    auto* title = window.Find<kit::Label>("title");
    // The label keeps the string id and also holds the text resolved from it through the language
    // table.
    EXPECT_EQ(title->TextId(), "STRING_TITLE");
    EXPECT_EQ(title->GetText(), "Gallery");
    EXPECT_EQ(title->FontId(), "system_bold_16");
    EXPECT_EQ(title->Align(), (kit::TextAlign{kit::HAlign::Left, kit::VAlign::Center}));
    EXPECT_EQ(title->TextPadding(), (kit::Insets{2, 0, 2, 0}));

    auto* lbl = window.Find<kit::Label>("lbl_fixed");
    // TextColours keeps each state's colour name, and TextColourToPaint picks the one for the
    // current state: blue while normal, gray7f once disabled.
    EXPECT_EQ(lbl->TextColours().hot, "black");
    EXPECT_EQ(lbl->TextColourToPaint(), "blue");
    lbl->SetEnabled(false);
    EXPECT_EQ(lbl->TextColourToPaint(), "gray7f");

    auto* minbtn = window.Find<kit::Button>("minbtn");
    EXPECT_EQ(minbtn->Cursor(), "hand");
    EXPECT_EQ(minbtn->StateImages().pushed, "file='min_pushed.png'");
    // ResolveImageFile resolves an image name against the theme folder of the window's skin.xml. A
    // plain name lands in gallery/, and '../public/' climbs out to public/.
    EXPECT_EQ(minbtn->ResolveImageFile("min_normal.png", false), "resources/themes/default/gallery/min_normal.png");
    auto* close = window.Find<kit::Button>("btn_close");
    // btn_close's normal image is a full image string from its class, so its file part is parsed
    // out before being resolved.
    EXPECT_EQ(close->ResolveImageFile(kit::ParseImageString(close->StateImages().normal).file, false),
              "resources/themes/default/public/close_normal.png");

    auto* stretchA = window.FindControl("stretch_a");
    EXPECT_EQ(stretchA->ColourToPaint(), "transbkblack");
    // Switching the state to Hot makes ColourToPaint give the hot colour name instead of the
    // normal one.
    stretchA->SetState(kit::ControlState::Hot);
    EXPECT_EQ(stretchA->ColourToPaint(), "transbkblack_p30");
    EXPECT_EQ(kit::ParseImageString(window.FindControl("stretch_b")->BkImage()).fade, 200);

    auto* progress = window.Find<kit::Progress>("progress");
    EXPECT_EQ(progress->Value(), 40);  // own value after the class's "_value"
    EXPECT_EQ(progress->ProgressColour(), "white");
    EXPECT_TRUE(progress->Horizontal());
    EXPECT_EQ(progress->Max(), 100);

    auto* optA = window.Find<kit::Option>("opt_a");
    EXPECT_TRUE(optA->IsSelected());
    EXPECT_EQ(optA->Group(), "g");
    // Being selected, the option paints exactly one image, the pushed radio image with its
    // explicit dest. Its text is padded 32 pixels from the left.
    EXPECT_EQ(optA->TextPadding().left, 32);
    EXPECT_EQ(optA->ImagesToPaint(), (std::vector<std::string>{"file='../public/radio_pushed.png' dest='0,0,24,24'"}));
    EXPECT_EQ(window.Find<kit::Option>("opt_b")->GetText(), "B");

    auto* edit = window.Find<kit::RichEdit>("edit");
    EXPECT_TRUE(edit->NumberOnly());
    EXPECT_FALSE(edit->MultiLine());
    EXPECT_FALSE(edit->Rich());
    EXPECT_TRUE(edit->WantReturn());
    // The last image painted for the edit is its state frame, and giving the edit focus swaps the
    // normal frame for the focused one.
    EXPECT_EQ(edit->ImagesToPaint().back(), "file='../public/edit_normal.png'");
    window.SetFocus(edit);
    EXPECT_EQ(edit->ImagesToPaint().back(), "file='../public/edit_focused.png'");

    EXPECT_EQ(window.Find<kit::Label>("multi")->GetText(), "one\ntwo");
    EXPECT_FALSE(window.Find<kit::Label>("multi")->SingleLine());
    // item0_text takes no mouse input, which lets clicks on it reach its item in the event tests.
    EXPECT_FALSE(window.FindControl("item0_text")->IsMouseEnabled());
    EXPECT_FALSE(window.Attributes().shadowAttached);
    EXPECT_EQ(window.Attributes().expand, (kit::Size{0, 0}));
    EXPECT_EQ(window.Attributes().edging, (kit::Insets{20, 20, 20, 20}));
    EXPECT_EQ(window.Attributes().caption, (kit::Rect{0, 0, 0, 40}));
}

// SetText and SetTextId each clear the other. Setting a value the control already holds reports no
// change.
TEST(KitAttributes, TextAndTextIdReplaceEachOther) {
    test::GallerySkin gallery;
    kit::SkinWindow window(gallery.skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(window.Build());
    auto* label = window.Find<kit::Label>("title");
    int repaints = 0;
    // The listener counts every change the window reports for any control, so repaints stays 0
    // only if re-setting the same id notifies nothing.
    window.SetChangeListener([&](kit::Control&, kit::SkinWindow::Change) { ++repaints; });
    label->SetTextId("STRING_TITLE");
    EXPECT_EQ(repaints, 0);  // the current value changes nothing
    label->SetText("plain");
    EXPECT_EQ(label->GetText(), "plain");
    EXPECT_TRUE(label->TextId().empty());
    label->SetTextId("STRING_OPTION_B");
    EXPECT_EQ(label->GetText(), "B");
    EXPECT_GT(repaints, 0);
    // In a tooltip, the sequence <n> becomes a newline.
    label->SetToolTip("line<n>break");
    EXPECT_EQ(label->ToolTip(), "line\nbreak");
    // The literal tooltip is emptied before an id is set. ToolTip then gives the text the id
    // resolves to.
    label->SetToolTip("");
    label->SetToolTipId("STRING_CONFIRM");
    EXPECT_EQ(label->ToolTip(), "CONFIRM");
}

// ParseInsets fills values from the left and leaves missing ones at 0, so an empty string gives
// all zeros. ParseLength knows the words stretch and auto besides numbers, and ParseTextAlign
// reads one horizontal and one vertical word.
TEST(KitTextHelpers, ListsLengthsAndAlignment) {
    EXPECT_EQ(kit::ParseInsets("1,2"), (kit::Insets{1, 2, 0, 0}));
    EXPECT_EQ(kit::ParseInsets(""), (kit::Insets{}));
    EXPECT_EQ(kit::ParseInt("-4"), -4);
    EXPECT_EQ(kit::ParseLength("stretch"), kit::Length::Stretch());
    EXPECT_EQ(kit::ParseLength("auto"), kit::Length::Auto());
    EXPECT_EQ(kit::ParseLength("848"), kit::Length::Fixed(848));
    EXPECT_EQ(kit::ParseTextAlign("hcenter vcenter"), (kit::TextAlign{kit::HAlign::Center, kit::VAlign::Center}));
    EXPECT_EQ(kit::ParseTextAlign("right bottom"), (kit::TextAlign{kit::HAlign::Right, kit::VAlign::Bottom}));
    // NormaliseEntryPath turns backslashes into slashes, merges doubled slashes, drops '.' and
    // lets '..' remove the segment before it. A '..' with nothing left to remove is dropped, so
    // '../../x.png' becomes 'x.png'.
    EXPECT_EQ(kit::NormaliseEntryPath("resources\\themes//default/main/../public/./img.png"),
              "resources/themes/default/public/img.png");
    EXPECT_EQ(kit::NormaliseEntryPath("../../x.png"), "x.png");
}

// FillPlaceholders takes values in order for %s, %ls and %d and turns %% into a single %. In
// '100%% %d %s', the %d takes '7', leaving %s empty. An unknown conversion or a lone trailing %
// stays as written.
TEST(KitTextHelpers, PlaceholdersAreFilledByHand) {
    struct Case {
        const char* pattern;
        std::vector<std::string> values;
        const char* expected;
    };
    const Case cases[] = {
        {"Downloading game resources: %ls", {"1.00G"}, "Downloading game resources: 1.00G"},
        {"Current version: %s", {"1_2_3"}, "Current version: 1_2_3"},
        {"%ls/S", {"%n%s"}, "%n%s/S"},      // a value is never read as a format
        {"100%% %d %s", {"7"}, "100% 7 "},  // a placeholder without a value is empty
        {"odd %x stays", {}, "odd %x stays"},
        {"trailing %", {}, "trailing %"},
    };
    // The pattern is streamed into the failure message so that a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(kit::FillPlaceholders(c.pattern, c.values), c.expected) << c.pattern;
}

// WithoutBidiControls removes the direction controls listed below and keeps every other character,
// including all of those in the fifth row. An incomplete UTF-8 sequence is left as it is.
TEST(KitTextHelpers, TitlesLoseTheControlsThatReorderThem) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"\u202Eexe.txt", "exe.txt"},                // right-to-left override
        {"a\u202Ab\u202Bc\u202Cd\u202De", "abcde"},  // embeddings and their end
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},      // isolates
        {"\u200F1 2\u200E\u061C", "1 2"},            // marks
        {"\u0627\u0644\u0639\u0628\u0629 Varneth \u2014 \u200B",
         "\u0627\u0644\u0639\u0628\u0629 Varneth \u2014 \u200B"},
        {"\xE2\x80", "\xE2\x80"},  // a cut sequence stays
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::WithoutBidiControls(c.text), c.expected) << c.text;
}

}  // namespace
