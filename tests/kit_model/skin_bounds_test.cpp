// What one skin archive may cost: entry sizes (declared and real), the skin files' size, attributes,
// children and elements, the length of a text a control lays out, and the sizes and coordinates a skin
// file may give.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/model/image_string.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin_builder.h"
#include "kit/model/skin_xml.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"
#include "tests/kit_model/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using kit::SkinXmlLimits;

// Joins `times` copies of `piece`, so zero times gives an empty string; the limit rows below use
// it to build exact counts of children or code points.
std::string Repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Each attribute gets a leading space and its own name (a0, a1, ...), so the text can follow a tag
// name directly and `count` attributes stay distinct, with no duplicates.
std::string AttributesText(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += " a" + std::to_string(i) + "='1'";
    return out;
}

// A zip of one deflated entry whose headers declare `declaredSize` however much it inflates to.
std::string OneEntryZip(const std::string& name, const std::string& content, uint32_t declaredSize) {
    // Zips a real folder so the entry is genuinely deflated, then overwrites only the
    // uncompressed-size fields; the compressed data still inflates to the true length of
    // `content`.
    test::TempDir dir;
    dir.Write("in/" + name, content);
    test::ZipFolder(dir.Path() / "in", dir.Path() / "one.zip");
    std::string zip = test::ReadBytes(dir.Path() / "one.zip");
    // ZIP fields are little-endian, so byte i of `v` goes to `at + i`.
    auto put32 = [&zip](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto get32 = [&zip](std::size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
        return v;
    };
    // The end-of-central-directory record is searched from the back; its offset 16 holds where the
    // central directory starts.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    const std::size_t directory = get32(end + 16);
    // Offset 22 of a local header and offset 24 of a central directory header are the uncompressed
    // size; the local header sits at offset 0 because the zip holds one entry.
    put32(22, declaredSize);              // the local header's size
    put32(directory + 24, declaredSize);  // the central directory's
    return zip;
}

TEST(KitEntryBounds, EntriesPastTheirBoundAreRefusedWhateverTheyDeclare) {
    constexpr auto kBound = static_cast<uint32_t>(kit::kMaxEntryBytes);
    const std::string small = "<Global/>";
    const std::string large(kBound + 1, 'x');
    struct Row {
        const char* what;
        const std::string& content;
        uint32_t declared;
        bool opens;
        bool reads;
    };
    // The declared size alone decides whether the archive opens, yet reading is refused whenever
    // either the declared or the real size passes the bound, so inflation itself must be bounded
    // too.
    const Row rows[] = {
        {"a small entry as it is", small, static_cast<uint32_t>(small.size()), true, true},
        {"a small entry declared past the bound: a damaged archive", small, kBound + 1, false, false},
        {"an entry past the bound declared as it is", large, kBound + 1, false, false},
        {"an entry past the bound declared small", large, 100, true, false},
    };
    for (const Row& row : rows) {
        kit::ResourceArchive archive;
        // A fresh archive per row, so a refused open leaves nothing readable from an earlier row.
        EXPECT_EQ(archive.OpenMemory(OneEntryZip("e.xml", row.content, row.declared)), row.opens) << row.what;
        EXPECT_EQ(archive.Read("e.xml").has_value(), row.reads) << row.what;
    }
}

TEST(KitEntryBounds, AReaderCanBoundAnEntryTighterInTheArchiveAndInLooseFiles) {
    const std::string content(4096, 'x');
    kit::ResourceArchive zipped;
    ASSERT_TRUE(zipped.OpenMemory(OneEntryZip("e.ini", content, 4096)));
    test::TempDir loose;
    loose.Write("e.ini", content);
    kit::ResourceArchive folder(loose.Path());
    for (kit::ResourceArchive* archive : {&zipped, &folder}) {
        // The per-call bound is inclusive: exactly 4096 bytes reads, and 4095 refuses, alike for
        // zipped and loose files.
        EXPECT_EQ(archive->Read("e.ini", 4096), content);
        EXPECT_FALSE(archive->Read("e.ini", 4095).has_value());
    }
}

TEST(KitSkinXmlBounds, SkinFilesPastABoundAreRefusedBeforeTheyAreParsed) {
    const std::size_t kAttributes = SkinXmlLimits::kAttributesPerElement;
    const std::size_t kChildren = SkinXmlLimits::kChildrenPerElement;
    const std::size_t kElements = SkinXmlLimits::kElements;
    struct Row {
        const char* what;
        std::string xml;
        bool within;
    };
    // In the element rows, each VBox with its 15 Controls is 16 elements; with the Window and the
    // remainder, 1 + 16 * ((kElements - 1) / 16) + (kElements - 1) % 16 equals kElements, and the
    // next row adds one Control.
    const Row rows[] = {
        {"the most attributes", "<Window" + AttributesText(kAttributes) + "/>", true},
        {"one attribute more", "<Window" + AttributesText(kAttributes + 1) + "/>", false},
        {"one attribute more on a tag never closed", "<Window" + AttributesText(kAttributes + 1), false},
        {"signs and brackets inside values are no attributes",
         "<Window a='" + Repeated("=>", kAttributes) + "' b=\"'=\"/>", true},
        {"the most children", "<Window>" + Repeated("<Control/>", kChildren) + "</Window>", true},
        {"one child more", "<Window>" + Repeated("<Control/>", kChildren + 1) + "</Window>", false},
        {"comments are children too", "<Window>" + Repeated("<!-- <a b='1'> -->", kChildren + 1) + "</Window>", false},
        {"children of closed elements count for their own parent",
         "<Window>" + Repeated("<VBox>" + Repeated("<Control/>", 2) + "</VBox>", kChildren / 2) + "</Window>", true},
        {"the most elements", "<Window>" + Repeated("<VBox>" + Repeated("<Control/>", 15) + "</VBox>", (kElements - 1) / 16) +
                                  Repeated("<Control/>", (kElements - 1) % 16) + "</Window>",
         true},
        {"one element more",
         "<Window>" + Repeated("<VBox>" + Repeated("<Control/>", 15) + "</VBox>", (kElements - 1) / 16) +
             Repeated("<Control/>", (kElements - 1) % 16 + 1) + "</Window>",
         false},
        {"a file past its size", "<Window text='" + std::string(SkinXmlLimits::kBytes, 'W') + "'/>", false},
    };
    for (const Row& row : rows) {
        // A pure check on the text; it returns false rather than failing partway through a parse.
        EXPECT_EQ(kit::WithinSkinXmlLimits(row.xml), row.within) << row.what;
    }
}

TEST(KitSkinXmlBounds, AWindowPastABoundBuildsNothingAndIsReported) {
    test::GallerySkin gallery;
    kit::SkinBuilder builder(gallery.skin);
    kit::WindowAttributes attributes;
    const std::string xml =
        "<Window size='10,10'><VBox" + AttributesText(SkinXmlLimits::kAttributesPerElement + 1) + "/></Window>";
    // An attribute bound broken on a nested VBox refuses the whole window; the error names the
    // path passed in, not the tag.
    EXPECT_EQ(builder.BuildWindowXml(xml, "main/skin.xml", attributes), nullptr);
    EXPECT_EQ(gallery.errors, (std::vector<std::string>{"Failed to load xml file main/skin.xml"}));
}

TEST(KitTextBounds, ALabelLaysOutAtMostTheBoundOfATextFromCodeSkinOrLanguage) {
    const std::size_t kBound = kit::kMaxTextCodePoints;
    kit::Label label;
    label.SetText(std::string(kBound, 'W'));
    EXPECT_EQ(label.GetText(), std::string(kBound, 'W'));
    // 256u << 10 is 262144 bytes, far past the bound, yet exactly kBound characters remain.
    label.SetText(std::string(256u << 10, 'W'));
    EXPECT_EQ(label.GetText(), std::string(kBound, 'W'));
    // Cut between code points, never inside one.
    label.SetAttribute("text", Repeated("\xc3\xa9", kBound + 10));
    EXPECT_EQ(label.GetText(), Repeated("\xc3\xa9", kBound));

    // A language text is kept whole in the table; a label shows it cut.
    kit::LanguageTable& language = kit::LanguageTable::Current();
    // 900u << 10 is 921600 bytes; the table keeps it all, and only the label cuts it.
    language.Load("STRING_LONG = " + std::string(900u << 10, 'W') + "\nSTRING_SHORT = Short\n");
    EXPECT_EQ(language.GetText("STRING_LONG").size(), 900u << 10);
    label.SetTextId("STRING_LONG");
    EXPECT_EQ(label.GetText(), std::string(kBound, 'W'));
    label.SetTextId("STRING_SHORT");
    EXPECT_EQ(label.GetText(), "Short");
    // Current() is shared, so clearing it keeps these ids from reaching later tests.
    language.Clear();
}

TEST(KitSkinValueBounds, WindowSizesAndImageRectanglesAreClampedWhenRead) {
    test::GallerySkin gallery;
    kit::SkinBuilder builder(gallery.skin);
    kit::WindowAttributes attributes;
    ASSERT_NE(builder.BuildWindowXml("<Window size='2147483647,-2147483648' caption='-2147483648,0,0,2147483647' "
                                     "expand='-5,99999' edging='-1,2147483647,3,4'><VBox/></Window>",
                                     "w.xml", attributes),
              nullptr);
    const int kMax = kit::kMaxSkinPixels;
    // Sizes clamp into [0, kMax]: the int maximum becomes kMax and the int minimum becomes 0.
    EXPECT_EQ(attributes.size, (kit::Size{kMax, 0}));
    // Rectangles clamp into [-kMax, kMax], so negative coordinates survive down to -kMax.
    EXPECT_EQ(attributes.caption, (kit::Rect{-kMax, 0, 0, kMax}));
    // A negative expand of -5 becomes 0, and 99999 becomes kMax.
    EXPECT_EQ(attributes.expand, (kit::Size{0, kMax}));
    // Edging follows the size rule, so -1 becomes 0, while 3 and 4 lie in range and stay as given.
    EXPECT_EQ(attributes.edging, (kit::Insets{0, kMax, 3, 4}));

    kit::ImageString image = kit::ParseImageString(
        "file='bg.png' corner='-2147483648,2147483647,30,30' dest='-2147483648,0,2147483647,24' "
        "source='0,0,99999,-99999'");
    // Image strings use the same rules: corner insets never go below 0, while dest and source are
    // rectangles and may reach -kMax.
    EXPECT_EQ(image.corner, (kit::Insets{0, kMax, 30, 30}));
    EXPECT_EQ(image.dest, (kit::Rect{-kMax, 0, kMax, 24}));
    EXPECT_EQ(image.source, (kit::Rect{0, 0, kMax, -kMax}));
}

}  // namespace
