// The embedded skin archive: its layout, its images at their sizes, global.xml's fonts, colours and
// classes, and the references the skin files make to images, fonts and colours.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kit/model/common_config.h"
#include "kit/model/image_budget.h"
#include "kit/model/image_string.h"
#include "kit/model/language_table.h"
#include "kit/model/resource_opening.h"
#include "kit/model/skin.h"
#include "kit/model/skin_xml.h"
#include "kit/model/text_utils.h"
#include "kit/model/zip_bounds.h"
#include "resources/embedded.h"
#include "tests/resources/embedded_skin.h"

namespace {

// Theme prefix with its trailing slash. Theme-relative names are appended to it directly, and the
// image test strips exactly kTheme.size() characters from an entry name to get back a
// theme-relative name.
const std::string kTheme = "resources/themes/default/";

// Eighteen codes. Each one must have its own resources/lang/<code>.ini entry in the archive.
const std::vector<std::string> kLanguageCodes = {"en", "zh_CN", "ja", "ko",    "zh_TW", "vi", "fr", "id", "it",
                                                 "es", "tr",    "th", "pt_BR", "ar",    "ru", "de", "pl", "ms"};

// Twenty-four skin documents, relative to kTheme. The text before the first '/' is the folder used
// to resolve their image references, so "setting/tab_page0.xml" resolves images in "setting".
const std::vector<std::string> kSkinFiles = {"main/skin.xml",
                                             "main/tab_asset_none.xml",
                                             "main/tab_asset_setup.xml",
                                             "main/tab_asset_download.xml",
                                             "main/tab_asset_check.xml",
                                             "main/tab_predlc_none.xml",
                                             "main/tab_predlc_before.xml",
                                             "main/tab_predlc_download.xml",
                                             "main/tab_predlc_finish.xml",
                                             "main/scroll_dot.xml",
                                             "main/scroll_page.xml",
                                             "main/tab_label.xml",
                                             "main/tab_page.xml",
                                             "main/news_item.xml",
                                             "msgbox/skin.xml",
                                             "optionsbox/skin.xml",
                                             "predlc/skin.xml",
                                             "predlc/popup_skin.xml",
                                             "setup/skin.xml",
                                             "setting/skin.xml",
                                             "setting/tab_label.xml",
                                             "setting/tab_page0.xml",
                                             "setting/tab_page1.xml",
                                             "setting/tab_page2.xml"};

// Keeps the order of `states`. For example, States("img_btn_close", {"normal", "hovered"}) gives
// img_btn_close_normal.png, then img_btn_close_hovered.png.
std::vector<std::string> States(const std::string& stem, const std::vector<std::string>& states) {
    std::vector<std::string> names;
    for (const auto& state : states) names.push_back(stem + "_" + state + ".png");
    return names;
}

// Adds to `into` without clearing it, so repeated calls on one folder, or on several folders,
// build up a single list.
void Append(std::vector<std::string>& into, const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) into.push_back(folder + "/" + name);
}

// Every image the archive holds by name, theme-relative.
std::vector<std::string> ExpectedImages() {
    // The two-state pair most buttons use. Names must match the archive exactly, so stems that use
    // other spellings such as "hover" or "push" pass their own lists.
    const std::vector<std::string> hovered = {"normal", "hovered"};
    std::vector<std::string> all;
    // Starts with the main folder's images that follow no state pattern. The loops below extend
    // this list before it gets its "main/" prefix.
    std::vector<std::string> main = {"bg.png",
                                     "dot_empty.png",
                                     "dot_filled.png",
                                     "img_finish.png",
                                     "img_icon_16x16.png",
                                     "img_icon_24x24.png",
                                     "img_icon_32x32.png",
                                     "img_icon_48x48.png",
                                     "img_icon_64x64.png",
                                     "img_icon_128x128.png",
                                     "img_icon_256x256.png",
                                     "img_logo.png",
                                     "img_logo_en.png",
                                     "img_logo_ja.png",
                                     "img_logo_zh_CN.png",
                                     "img_logo_zh_TW.png",
                                     "img_predownloadBG.png",
                                     "img_whiteDiamondShape.png"};
    for (const char* stem : {"img_btn_ChangeInstallPath", "img_btn_close", "img_btn_min", "img_btn_setting"}) {
        for (const auto& n : States(stem, hovered)) main.push_back(n);
    }
    // This button is the only main image with four states. Its spellings "hover", "push" and
    // "gray" differ from the "hovered" pair used above.
    for (const auto& n : States("img_btn_yellow_262x94", {"normal", "hover", "push", "gray"})) main.push_back(n);
    Append(all, "main", main);

    // Built once and appended to several folders, because each folder holds its own copy of these
    // buttons under the same names.
    auto blue156 = States("img_btn_blue_156x52", hovered);
    auto gray156 = States("img_btn_gray_156x52", hovered);
    Append(all, "msgbox", {"bg.png"});
    Append(all, "msgbox", blue156);
    Append(all, "msgbox", gray156);
    Append(all, "optionsbox", {"bg.png"});
    Append(all, "optionsbox", blue156);
    Append(all, "predlc", {"img_predownloadPatternBG.png"});
    Append(all, "predlc", blue156);
    Append(all, "predlc", gray156);
    Append(all, "setup", {"bg.png"});
    Append(all, "setup", States("img_btn_blue_100x40", hovered));
    Append(all, "setup", States("img_btn_yellow_388x84", hovered));
    Append(all, "setting", {"bg.png", "img_btn_QuestionMark.png", "img_edit_normal.png", "img_edit_disable.png"});
    Append(all, "setting", States("img_btn_blue_188x56", hovered));
    Append(all, "setting", States("img_btn_gray_188x56", hovered));
    Append(all, "setting", States("img_btn_White_230x46", {"normal", "pushed"}));

    // The public folder's images. The loops below add three-state play/pause buttons, four-state
    // start, pause and predownload buttons, and two-state close, radio and check buttons.
    std::vector<std::string> pub = {"bk_shadow.png", "img_caption.png"};
    for (const char* stem : {"img_btn_Play", "img_btn_Pause"}) {
        for (const auto& n : States(stem, {"normal", "hovered", "disabled"})) pub.push_back(n);
    }
    for (const char* stem : {"img_btnStart", "img_btnPause", "img_predownload"}) {
        for (const auto& n : States(stem, {"normal", "hover", "push", "disable"})) pub.push_back(n);
    }
    for (const auto& n : States("img_btn_Close_17x16", hovered)) pub.push_back(n);
    for (const char* stem : {"img_btn_Radio", "img_btn_Check"}) {
        for (const auto& n : States(stem, {"normal", "pushed"})) pub.push_back(n);
    }
    // Two axes, two parts and two states give eight names, such as img_vscrollbar_thumb_normal.png
    // and img_hscrollbar_bk_hovered.png.
    for (const char* axis : {"v", "h"}) {
        for (const char* part : {"thumb", "bk"}) {
            for (const auto& n : States(std::string("img_") + axis + "scrollbar_" + part, hovered)) pub.push_back(n);
        }
    }
    Append(all, "public", pub);

    std::vector<std::string> menu;
    for (const char* name : {"appmedia", "Bahamut", "cafenaver", "discord", "facebook", "facebookgroup", "faq",
                             "Instagram", "mycard", "Reddit", "twitter", "vk", "youtube"}) {
        for (const auto& n : States(std::string("img_icon_") + name, hovered)) menu.push_back(n);
    }
    // n runs from 15 through 19 inclusive. That gives five stems with three states each, 15 names
    // in all, such as img_icon_pc_Launcher_17_gray.png.
    for (int n = 15; n <= 19; ++n) {
        for (const auto& s : States("img_icon_pc_Launcher_" + std::to_string(n), {"normal", "hovered", "gray"})) {
            menu.push_back(s);
        }
    }
    Append(all, "menu", menu);
    return all;
}

// The size an image must have: the one its name carries, or its window's size for a panel.
std::optional<kit::Size> ExpectedSize(const std::string& image) {
    // Background panels carry no size in their names, so they are matched by exact theme-relative
    // path first. Only then does the regular expression look for a size.
    static const std::map<std::string, kit::Size> panels = {
        {"main/bg.png", {1340, 750}},      {"msgbox/bg.png", {504, 320}},
        {"optionsbox/bg.png", {504, 320}}, {"setup/bg.png", {584, 420}},
        {"setting/bg.png", {844, 540}},    {"predlc/img_predownloadPatternBG.png", {580, 418}}};
    if (auto it = panels.find(image); it != panels.end()) return it->second;
    // An underscore, two numbers joined by 'x', then an underscore or a dot. The first match wins.
    // "main/img_btn_yellow_262x94_hover.png" gives 262×94, and "main/img_icon_16x16.png" gives
    // 16×16. A name with no such pattern gets nullopt, so its size goes unchecked.
    static const std::regex sized(R"(_(\d+)x(\d+)[_.])");
    std::smatch m;
    if (std::regex_search(image, m, sized)) return kit::Size{std::stoi(m[1]), std::stoi(m[2])};
    return std::nullopt;
}

// A missing entry reads as empty text. The tests then report it as a failed PNG or XML parse
// instead of handling an empty optional.
std::string Read(const test::EmbeddedSkin& s, const std::string& entry) { return s.archive.Read(entry).value_or(""); }

// Splits at '\n' only, so a '\r' stays at the end of its line. "a\nb\n" gives {"a", "b"} with no
// trailing empty line, "a\n\nb" keeps the empty middle line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every element of a skin document, depth first.
void ForEachElement(const tinyxml2::XMLElement* e, const std::function<void(const tinyxml2::XMLElement&)>& visit) {
    // Pre-order walk. It visits an element, then its whole subtree, then moves on to its next
    // sibling. A null start visits nothing, and recursion depth follows the document's nesting
    // depth.
    for (; e != nullptr; e = e->NextSiblingElement()) {
        visit(*e);
        ForEachElement(e->FirstChildElement(), visit);
    }
}

// gtest builds a new fixture for each TEST_F, so every test below starts from a freshly
// constructed test::EmbeddedSkin with no language argument.
class SkinArchiveTest : public ::testing::Test {
protected:
    test::EmbeddedSkin s;
};

TEST_F(SkinArchiveTest, OpensAsAZipWhoseEntriesAllLieUnderResources) {
    ASSERT_TRUE(s.opened);
    ASSERT_TRUE(s.started);
    EXPECT_TRUE(s.errors.empty());
    // Entry names are full archive paths, not theme-relative ones. None may be a folder entry,
    // which would end in '/'.
    auto names = test::EmbeddedEntryNames();
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        EXPECT_TRUE(name.starts_with("resources/")) << name;
        EXPECT_FALSE(name.ends_with("/")) << "folder entry " << name;
    }
    // Only presence is checked here. The content of these files is checked by the tests below.
    EXPECT_TRUE(s.archive.Exists(kTheme + "global.xml"));
    EXPECT_TRUE(s.archive.Exists(kTheme + "common_config.json"));
    for (const auto& code : kLanguageCodes) EXPECT_TRUE(s.archive.Exists("resources/lang/" + code + ".ini")) << code;
    for (const auto& file : kSkinFiles) EXPECT_TRUE(s.archive.Exists(kTheme + file)) << file;
}

// Checks the embedded images in both directions. Every name from ExpectedImages must decode as a
// PNG, and its size must match when ExpectedSize knows one. Every .png entry in the archive must
// also appear in that list.
TEST_F(SkinArchiveTest, HoldsEveryImageAsAPngOfItsSize) {
    auto images = ExpectedImages();
    for (const auto& image : images) {
        auto size = kit::PngImageSize(Read(s, kTheme + image));
        ASSERT_TRUE(size.has_value()) << image << " is missing or no PNG";
        // Images whose size is unknown, such as main/img_logo.png, only have to parse as PNGs.
        if (auto expected = ExpectedSize(image)) {
            EXPECT_EQ(size->width, expected->width) << image;
            EXPECT_EQ(size->height, expected->height) << image;
        }
    }
    std::set<std::string> known(images.begin(), images.end());
    for (const auto& name : test::EmbeddedEntryNames()) {
        if (!name.ends_with(".png")) continue;
        EXPECT_TRUE(known.count(name.substr(kTheme.size()))) << "image no window names: " << name;
    }
}

// Each skin file must parse with plain tinyxml2, have a root element named Window, and have
// exactly one child element under it.
TEST_F(SkinArchiveTest, EverySkinFileIsAWindowDocumentWithOneRootControl) {
    for (const auto& file : kSkinFiles) {
        tinyxml2::XMLDocument doc;
        std::string xml = Read(s, kTheme + file);
        ASSERT_EQ(doc.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS) << file;
        const auto* root = doc.RootElement();
        ASSERT_NE(root, nullptr) << file;
        EXPECT_STREQ(root->Name(), "Window") << file;
        ASSERT_NE(root->FirstChildElement(), nullptr) << file;
        // The first child element must exist and have no sibling element, so a Window holding two
        // top-level controls fails here.
        EXPECT_EQ(root->FirstChildElement()->NextSiblingElement(), nullptr) << file << " has more than one root";
    }
}

// The bounds on what an archive may cost are far beyond what the real skin needs: a tenth of each at most, and
// a third of the decoded images' bound, which the skin's images fill closer.
TEST_F(SkinArchiveTest, StaysFarWithinEveryBoundOnEntriesSkinFilesAndTexts) {
    EXPECT_TRUE(kit::ArchiveServesSkin(s.archive));
    EXPECT_LT(EmbeddedSkinArchive().size(), kit::ZipBounds::kArchiveBytes / 10);
    EXPECT_LT(test::EmbeddedEntryNames().size(), kit::ZipBounds::kEntries / 10);
    EXPECT_LT(kit::ArchiveDecodedImageBytes(s.archive), kit::kMaxDecodedImageBytes / 3);
    for (const auto& name : test::EmbeddedEntryNames()) {
        const std::string bytes = Read(s, name);
        // Every entry, whatever its type, must stay under a tenth of the per-entry bound. The
        // type-specific checks below tighten this for .xml, .json and .ini entries.
        EXPECT_LT(bytes.size(), kit::kMaxEntryBytes / 10) << name;
        if (name.ends_with(".xml")) {
            EXPECT_LT(bytes.size(), kit::SkinXmlLimits::kBytes / 10) << name;
            // Size alone is not enough. The document must also pass WithinSkinXmlLimits on its own
            // terms.
            EXPECT_TRUE(kit::WithinSkinXmlLimits(bytes)) << name;
        }
        if (name.ends_with(".json")) {
            EXPECT_LT(bytes.size(), kit::kMaxCommonConfigBytes / 10) << name;
        }
        if (name.ends_with(".ini")) {
            EXPECT_LT(bytes.size(), kit::kMaxLanguageFileBytes / 10) << name;
            // Checks each line of a language file by its UTF-8 code-point count, not its byte
            // count. A '\r' left by Lines counts as one code point.
            for (const std::string& line : Lines(bytes)) {
                EXPECT_LT(kit::Utf8Length(line), kit::kMaxTextCodePoints / 10) << name;
            }
        }
    }
    // Parsed through ParseSkinXml, then walked with an explicit stack. Visiting order does not
    // matter, since only counts are taken.
    for (const auto& file : kSkinFiles) {
        tinyxml2::XMLDocument doc;
        ASSERT_TRUE(kit::ParseSkinXml(Read(s, kTheme + file), doc)) << file;
        // The stack starts with the root, and each popped element counts once toward the
        // document's element total.
        std::vector<const tinyxml2::XMLElement*> open = {doc.RootElement()};
        std::size_t elements = 0;
        while (!open.empty()) {
            const tinyxml2::XMLElement* e = open.back();
            open.pop_back();
            ++elements;
            std::size_t attributes = 0;
            for (auto* a = e->FirstAttribute(); a != nullptr; a = a->Next()) ++attributes;
            EXPECT_LT(attributes, kit::SkinXmlLimits::kAttributesPerElement / 10) << file << " " << e->Name();
            std::size_t children = 0;
            // The for-increment both pushes each child onto the stack and counts it. The
            // per-element child count therefore covers direct children only.
            for (auto* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement(), ++children) open.push_back(c);
            EXPECT_LT(children, kit::SkinXmlLimits::kChildrenPerElement / 10) << file << " " << e->Name();
        }
        EXPECT_LT(elements, kit::SkinXmlLimits::kElements / 10) << file;
    }
}

// The class comes first so that an element's own attributes win over its class.
TEST_F(SkinArchiveTest, WritesClassAsTheFirstAttribute) {
    for (const auto& file : kSkinFiles) {
        tinyxml2::XMLDocument doc;
        std::string xml = Read(s, kTheme + file);
        ASSERT_EQ(doc.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS) << file;
        ForEachElement(doc.RootElement(), [&](const tinyxml2::XMLElement& e) {
            // Elements without a class attribute are skipped. For the rest, FirstAttribute cannot
            // be null, because class is one of their attributes.
            if (e.Attribute("class") == nullptr) return;
            EXPECT_STREQ(e.FirstAttribute()->Name(), "class") << file << ": " << e.Name();
        });
    }
}

// Names of attributes that must hold an image string whose file exists in the archive. A leading
// underscore is removed before lookup.
const std::set<std::string> kImageAttributes = {
    "bkimage",      "normalimage",      "hotimage",      "pushedimage",   "disabledimage", "selectednormalimage",
    "focusedimage", "thumbnormalimage", "thumbhotimage", "bknormalimage", "bkhotimage"};
// Names of attributes whose value must resolve as a colour through the skin, whether given as a
// named colour or another form ResolveColour accepts.
const std::set<std::string> kColourAttributes = {
    "bkcolor",         "hotcolor",     "pushedcolor",     "selectednormalcolor", "progresscolor",
    "normaltextcolor", "hottextcolor", "pushedtextcolor", "disabledtextcolor"};

// Checks one element's image, colour and font attributes; `folder` is the skin folder it is shown in.
void CheckReferences(const test::EmbeddedSkin& s, const std::string& where, const std::string& folder,
                     const tinyxml2::XMLElement& e) {
    // Attributes outside the two sets, other than font, are not checked. A leading underscore is
    // dropped first, so "_hotimage" is checked as "hotimage".
    for (const auto* a = e.FirstAttribute(); a != nullptr; a = a->Next()) {
        std::string name = a->Name();
        if (name.starts_with("_")) name = name.substr(1);
        std::string value = a->Value();
        if (kImageAttributes.count(name)) {
            // The image string must yield a non-empty reference. Its file is resolved against the
            // folder with a final argument of false, unlike the language-logo test, which passes
            // true.
            auto image = kit::ParseImageString(value);
            EXPECT_FALSE(image.IsEmpty()) << where << " " << name;
            std::string entry = s.skin.ImageEntry(folder, image.file, false);
            EXPECT_TRUE(s.archive.Exists(entry)) << where << " " << name << " -> " << entry;
        } else if (kColourAttributes.count(name)) {
            EXPECT_TRUE(s.skin.ResolveColour(value).has_value()) << where << " " << name << "=" << value;
        } else if (name == "font") {
            // ASSERT_NE returns from CheckReferences only. A missing font therefore skips this
            // element's remaining attributes, while the caller goes on to the next element.
            const auto* font = s.skin.Globals().Font(value);
            ASSERT_NE(font, nullptr) << where;
            EXPECT_EQ(font->id, value) << where << " names an undefined font";
        }
    }
}

TEST_F(SkinArchiveTest, EveryImageColourAndFontASkinNamesExists) {
    for (const auto& file : kSkinFiles) {
        tinyxml2::XMLDocument doc;
        std::string xml = Read(s, kTheme + file);
        ASSERT_EQ(doc.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS) << file;
        // Folder is the path before the first '/'. For example, "predlc/popup_skin.xml" gives
        // "predlc", which is passed to ImageEntry for each reference.
        std::string folder = file.substr(0, file.find('/'));
        ForEachElement(doc.RootElement(), [&](const tinyxml2::XMLElement& e) { CheckReferences(s, file, folder, e); });
    }
    tinyxml2::XMLDocument global;
    std::string xml = Read(s, kTheme + "global.xml");
    ASSERT_EQ(global.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS);
    // Each Class element in global.xml is checked once for each of main, msgbox and setting. Every
    // image it names must exist in all three folders.
    for (const auto* c = global.RootElement()->FirstChildElement("Class"); c; c = c->NextSiblingElement("Class")) {
        for (const char* folder : {"main", "msgbox", "setting"}) {
            CheckReferences(s, std::string("class ") + c->Attribute("name"), folder, *c);
        }
    }
}

// Joins the prefix and each size with no separator, so the prefix supplies the underscore.
// FontIds("system_bold_", {12, 14}) gives system_bold_12 and system_bold_14.
std::vector<std::string> FontIds(const std::string& prefix, const std::vector<int>& sizes) {
    std::vector<std::string> ids;
    for (int size : sizes) ids.push_back(prefix + std::to_string(size));
    return ids;
}

TEST_F(SkinArchiveTest, GlobalDefinesTheFontFamiliesOnTheTwoFaces) {
    struct Family {
        std::string prefix;
        std::vector<int> sizes;
        std::string face;
        bool bold, underline;
    };
    // Sizes per family are 13, 12, 11 and 1 on the system face, and 12, 12, 11 and 1 on the button
    // face. That makes 73 ids, matching the count checked below.
    const std::vector<Family> families = {
        {"system_", {12, 14, 16, 17, 18, 20, 22, 24, 28, 30, 34, 56, 64}, "system", false, false},
        {"system_bold_", {12, 14, 16, 18, 20, 22, 24, 28, 30, 34, 56, 64}, "system", true, false},
        {"system_underline_", {12, 14, 16, 18, 20, 22, 24, 28, 30, 56, 64}, "system", false, true},
        {"system_bold_underline_", {18}, "system", true, true},
        {"system_button_", {12, 14, 16, 17, 18, 20, 22, 24, 28, 30, 56, 64}, "button", false, false},
        {"system_button_bold_", {12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 56, 64}, "button", true, false},
        {"system_button_underline_", {12, 14, 16, 18, 20, 22, 24, 28, 30, 56, 64}, "button", false, true},
        {"system_button_bold_underline_", {18}, "button", true, true}};
    std::size_t count = 0;
    for (const auto& family : families) {
        for (const auto& id : FontIds(family.prefix, family.sizes)) {
            const auto* font = s.skin.Globals().Font(id);
            ASSERT_NE(font, nullptr) << id;
            EXPECT_EQ(font->id, id);
            EXPECT_EQ(font->name, family.face) << id;
            // Size is read from the digits after the last underscore. "system_button_bold_26"
            // gives 26, so the id and the font's size attribute must agree.
            EXPECT_EQ(font->size, std::stoi(id.substr(id.rfind('_') + 1))) << id;
            EXPECT_EQ(font->bold, family.bold) << id;
            EXPECT_EQ(font->underline, family.underline) << id;
            ++count;
        }
    }
    EXPECT_EQ(count, 73u);
    // Two fonts carry default="true"; the later one wins.
    EXPECT_EQ(s.skin.Globals().DefaultFontId(), "system_button_12");

    tinyxml2::XMLDocument global;
    std::string xml = Read(s, kTheme + "global.xml");
    ASSERT_EQ(global.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS);
    int fonts = 0, colours = 0;
    // Counts only direct children of global.xml's root. Since all 73 listed ids resolve, a count
    // of 73 Font elements leaves no room for a Font beyond them.
    for (const auto* e = global.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        fonts += std::string(e->Name()) == "Font";
        colours += std::string(e->Name()) == "TextColor";
    }
    EXPECT_EQ(fonts, 73);
    EXPECT_EQ(colours, 73);
}

TEST_F(SkinArchiveTest, GlobalGivesTheColoursTheirValues) {
    // Values are 0xAARRGGBB with alpha in the top byte. transbkblack is 0x80000000, black at alpha
    // 128 of 255, and white is fully opaque 0xffffffff.
    const std::map<std::string, std::uint32_t> colours = {{"transbkblack", 0x80000000},
                                                          {"transbkblack_p5", 0x0d000000},
                                                          {"transbkblack_p10", 0x19000000},
                                                          {"transbkblack_p30", 0x4c000000},
                                                          {"transbkblack_p80", 0xcc000000},
                                                          {"transbkwhite_p40", 0x66ffffff},
                                                          {"transbkgray", 0x808e99a6},
                                                          {"white", 0xffffffff},
                                                          {"black", 0xff000000},
                                                          {"gray34", 0xff343434},
                                                          {"gray66", 0xff666666},
                                                          {"gray7f", 0xff7f7f7f},
                                                          {"gray80", 0xffa49280},
                                                          {"gray81", 0xff818181},
                                                          {"gray84", 0xff848484},
                                                          {"blue", 0xff006dd9},
                                                          {"gray95", 0xff959595},
                                                          {"graya2", 0xffa2a2a2},
                                                          {"grayb4", 0xffb4b4b4},
                                                          {"grayba", 0xffbababa},
                                                          {"graydb", 0xfffcecdb},
                                                          {"gray", 0xff8e99a6},
                                                          {"dark_gray", 0xff72797f},
                                                          {"darkcolor", 0xff333333},
                                                          {"textdefaultcolor", 0xff333333},
                                                          {"lightcolor", 0xff888888},
                                                          {"light_green", 0xff21c7a6},
                                                          {"green02", 0xff02ed02},
                                                          {"brown", 0xffc57c00},
                                                          {"yellow", 0xffffb900},
                                                          {"yellow30", 0xfffedb30},
                                                          {"yellow59", 0xffa58359},
                                                          {"red", 0xffc63535}};
    // Each listed name must resolve and give exactly this ARGB value. The name list that follows
    // checks only that a value exists.
    for (const auto& [name, argb] : colours) {
        auto colour = s.skin.ResolveColour(name);
        ASSERT_TRUE(colour.has_value()) << name;
        EXPECT_EQ(colour->argb, argb) << name;
    }
    for (const char* name : {"transbkwhite_p80",
                             "gray98",
                             "grayb0",
                             "gray3c",
                             "gray62",
                             "gray44",
                             "lightblue",
                             "brown1",
                             "bluebrown",
                             "browndisable",
                             "lightblueC3",
                             "yellow5e",
                             "apricot_8d",
                             "apricot_ca",
                             "light_gray",
                             "green",
                             "textdefaultdisablecolor",
                             "bk_main_wnd_title",
                             "bk_main_wnd_search",
                             "bk_wnd_darkcolor",
                             "bk_wnd_lightcolor",
                             "bk_menuitem_hovered",
                             "bk_menuitem_selected",
                             "bk_listitem_hovered",
                             "bk_listitem_selected",
                             "bk_topitem_normal",
                             "bk_topitem_hovered",
                             "bk_topitem_selected",
                             "bk_progress_bk",
                             "bk_progress_progress"}) {
        EXPECT_TRUE(s.skin.ResolveColour(name).has_value()) << name;
    }
    // Names color_palette1 through color_palette9, all of which must resolve.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_TRUE(s.skin.ResolveColour("color_palette" + std::to_string(i)).has_value()) << i;
    }
}

// Returns the value of the first attribute with that name in the class's list. An unknown class
// gives "<no class>", which differs from the "" for a missing attribute, so a missing class fails
// every comparison below.
std::string ClassValue(const kit::SkinGlobals& globals, const std::string& cls, const std::string& attribute) {
    const auto* list = globals.Class(cls);
    if (list == nullptr) return "<no class>";
    for (const auto& [name, value] : *list) {
        if (name == attribute) return value;
    }
    return "";
}

TEST_F(SkinArchiveTest, GlobalDefinesTheClassesTheCodeSwitchesBetween) {
    const auto& g = s.skin.Globals();
    for (const char* cls : {"btn_continue", "btn_pause", "btn_download_predlc", "btn_continue_predlc",
                            "btn_pause_predlc", "btn_close", "progress_white", "progress_yellow", "btn_radio",
                            "btn_check", "vscrollbar", "hscrollbar", "caption", "font_title"}) {
        EXPECT_NE(g.Class(cls), nullptr) << cls;
    }
    for (const char* cls :
         {"btn_continue", "btn_pause", "btn_download_predlc", "btn_continue_predlc", "btn_pause_predlc"}) {
        EXPECT_EQ(ClassValue(g, cls, "width"), "auto") << cls;
        EXPECT_EQ(ClassValue(g, cls, "height"), "auto") << cls;
        // Reads the fade value out of the class's disabledimage string. These five buttons must
        // all use fade 80.
        EXPECT_EQ(kit::ParseImageString(ClassValue(g, cls, "disabledimage")).fade, 80) << cls;
    }
    EXPECT_EQ(ClassValue(g, "btn_close", "fadehot"), "false");
    struct Bar {
        const char* cls;
        const char* bk;
        const char* bar;
    };
    // Each progress-bar class pairs a background colour name with a bar colour name. The names are
    // compared as text, not as resolved values.
    for (const Bar& bar :
         {Bar{"progress_white", "transbkwhite_p40", "white"}, Bar{"progress_yellow", "transbkblack_p30", "yellow"}}) {
        EXPECT_EQ(ClassValue(g, bar.cls, "height"), "3") << bar.cls;
        EXPECT_EQ(ClassValue(g, bar.cls, "width"), "stretch") << bar.cls;
        EXPECT_EQ(ClassValue(g, bar.cls, "value"), "0") << bar.cls;
        EXPECT_EQ(ClassValue(g, bar.cls, "min"), "0") << bar.cls;
        EXPECT_EQ(ClassValue(g, bar.cls, "max"), "100") << bar.cls;
        EXPECT_EQ(ClassValue(g, bar.cls, "bkcolor"), bar.bk) << bar.cls;
        EXPECT_EQ(ClassValue(g, bar.cls, "progresscolor"), bar.bar) << bar.cls;
    }
    struct Toggle {
        const char* cls;
        int side;
        const char* font;
    };
    // side is the square destination both toggle images must be drawn into: 24×24 for radio and
    // 26×26 for check.
    for (const Toggle& t : {Toggle{"btn_radio", 24, "system_17"}, Toggle{"btn_check", 26, "system_16"}}) {
        EXPECT_EQ(ClassValue(g, t.cls, "textpadding"), "32,0,0,0") << t.cls;
        EXPECT_EQ(ClassValue(g, t.cls, "font"), t.font) << t.cls;
        EXPECT_EQ(ClassValue(g, t.cls, "normaltextcolor"), "black") << t.cls;
        for (const char* attribute : {"normalimage", "selectednormalimage"}) {
            auto image = kit::ParseImageString(ClassValue(g, t.cls, attribute));
            ASSERT_TRUE(image.dest.has_value()) << t.cls;
            // A destination rectangle must be present in the image string and be exactly
            // 0,0,side,side.
            EXPECT_EQ(*image.dest, (kit::Rect{0, 0, t.side, t.side})) << t.cls;
        }
    }
    EXPECT_EQ(ClassValue(g, "vscrollbar", "width"), "14");
    EXPECT_EQ(ClassValue(g, "hscrollbar", "height"), "14");
}

// Built per language without the fixture. The resolved entry shows which logo file each language
// gets.
TEST(SkinLanguageVariants, DrawTheLogoOfTheLanguageWhenTheArchiveHasIt) {
    const std::map<std::string, std::string> logos = {{"ko", "img_logo.png"},          {"zh_TW", "img_logo_zh_TW.png"},
                                                      {"zh_CN", "img_logo_zh_CN.png"}, {"ja", "img_logo_ja.png"},
                                                      {"en", "img_logo_en.png"},       {"ar", "img_logo.png"}};
    for (const auto& [language, logo] : logos) {
        test::EmbeddedSkin s(language);
        // With true, the logo name resolves to a language-specific file when the archive holds
        // one. ko and ar have no img_logo_<code>.png in the image list, so they resolve to the
        // plain img_logo.png.
        EXPECT_EQ(s.skin.ImageEntry("main", "img_logo.png", true), kTheme + "main/" + logo) << language;
    }
}

// Each font must be more than 1024 bytes, which also keeps the four-byte read in range. It must
// also start with a known sfnt tag: 00 01 00 00 for TrueType outlines, "OTTO" for CFF outlines, or
// "true".
TEST(EmbeddedFonts, HoldTheFourTrueTypeFilesByName) {
    for (const char* name : {"LomaN.ttf", "LomaB.ttf", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf"}) {
        auto bytes = EmbeddedFont(name);
        ASSERT_GT(bytes.size(), 1024u) << name;
        std::string magic(reinterpret_cast<const char*>(bytes.data()), 4);
        EXPECT_TRUE(magic == std::string("\0\1\0\0", 4) || magic == "OTTO" || magic == "true") << name;
    }
    // An unknown name and an empty name both give no bytes instead of some other font.
    EXPECT_TRUE(EmbeddedFont("Arial.ttf").empty());
    EXPECT_TRUE(EmbeddedFont("").empty());
}

}  // namespace
