// The skin archive from bytes, from a zip file and as loose files; opening the launcher's archive;
// the skin reload.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "kit/model/image_budget.h"
#include "kit/model/resource_opening.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "tests/kit_model/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The zip with that comment after its end record (the zip program writes none).
std::string WithComment(std::string zip, const std::string& comment) {
    // With no comment, a zip ends in the end record's two-byte little-endian comment length. This
    // overwrites that length and appends the comment, so comments up to 65535 bytes fit.
    zip[zip.size() - 2] = static_cast<char>(comment.size() & 0xFF);
    zip[zip.size() - 1] = static_cast<char>(comment.size() >> 8);
    return zip + comment;
}

// A zip of files made by `fill` in a folder of their own.
std::string ZipOf(const std::function<void(const test::TempDir&)>& fill) {
    // The files get a folder of their own, so the zip, written into another folder, holds only
    // them.
    test::TempDir files;
    fill(files);
    test::TempDir out;
    test::ZipFolder(files.Path(), out.Path() / "made.zip");
    return test::ReadBytes(out.Path() / "made.zip");
}

// Each file holds one byte, so count alone decides the number of entries.
std::string ZipOfTinyFiles(int count) {
    return ZipOf([count](const test::TempDir& d) {
        for (int i = 0; i < count; ++i) d.Write("f" + std::to_string(i), "x");
    });
}

// A zip of 33 MiB, past the archive bound: one entry of noise, which no compression shrinks.
const std::string& ZipOf33MibOfNoise() {
    // Built once and kept in a static, since two tests use the same 33 MiB.
    static const std::string zip = ZipOf([](const test::TempDir& d) {
        std::string noise(33u << 20, '\0');
        uint64_t state = 0x9E3779B97F4A7C15u;
        // Xorshift steps fill each 8-byte word. 33u << 20 is a multiple of 8, so no tail is left
        // unfilled.
        for (std::size_t at = 0; at + 8 <= noise.size(); at += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(noise.data() + at, &state, 8);
        }
        d.Write("noise", noise);
    });
    return zip;
}

// The start of a PNG of that size, as far as its header.
std::string PngHeader(uint32_t width, uint32_t height) {
    // The explicit lengths keep the embedded zero bytes. Width and height follow as big-endian
    // four-byte values, giving 29 bytes in all.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
    }
    return png + std::string("\x08\x06\0\0\0", 5);
}

// A skin folder the launcher's archive opening accepts: the gallery with a main window.
void WriteServableSkin(const test::TempDir& dir) {
    // Copies the gallery's resources and replaces the main skin with a minimal Window root.
    std::filesystem::copy(test::GalleryDir() / "resources", dir.Path() / "resources",
                          std::filesystem::copy_options::recursive);
    dir.Write("resources/themes/default/main/skin.xml", "<Window size='10,10'><VBox/></Window>");
}

class KitArchiveTest : public ::testing::Test {
protected:
    // Every test gets the gallery both as a zip file in temp and as its bytes.
    void SetUp() override {
        zipFile = temp.Path() / "gallery.zip";
        test::ZipFolder(test::GalleryDir(), zipFile);
        zipBytes = test::ReadBytes(zipFile);
    }
    test::TempDir temp;
    std::filesystem::path zipFile;
    std::string zipBytes;
};

TEST_F(KitArchiveTest, EveryKindOfArchiveServesTheSameEntries) {
    const std::string entry = "resources/themes/default/global.xml";
    const std::string expected = test::ReadBytes(test::GalleryDir() / entry);
    // temp holds only gallery.zip, so fromBytes and fromFile can serve the entry only from the zip
    // itself.
    kit::ResourceArchive fromBytes(temp.Path());
    ASSERT_TRUE(fromBytes.OpenMemory(zipBytes));
    kit::ResourceArchive fromFile(temp.Path());
    ASSERT_TRUE(fromFile.OpenFile(zipFile));
    // Pointed at the gallery folder with no zip opened, this archive reads loose files.
    kit::ResourceArchive loose(test::GalleryDir());
    EXPECT_FALSE(loose.IsOpen());
    for (kit::ResourceArchive* a : {&fromBytes, &fromFile, &loose}) {
        EXPECT_EQ(a->Read(entry), expected);
        // Backslashes and a .. segment are normalised, so this name reaches the same global.xml.
        EXPECT_EQ(a->Read("resources\\themes\\default\\gallery\\..\\global.xml"), expected);
        EXPECT_TRUE(a->Exists("resources/themes/default/gallery/logo_zh_CN.png"));
        EXPECT_FALSE(a->Read("resources/themes/default/none.xml").has_value());
        EXPECT_FALSE(a->Exists("resources/lang/pl.ini"));
    }
}

TEST_F(KitArchiveTest, AnOpenArchiveHidesLooseFilesAndClosingShowsThemAgain) {
    temp.Write("resources/only_loose.txt", "loose");
    kit::ResourceArchive archive(temp.Path());
    ASSERT_TRUE(archive.OpenMemory(zipBytes));
    // While a zip is open, only the zip is consulted, even for a name that exists as a loose file.
    EXPECT_FALSE(archive.Read("resources/only_loose.txt").has_value());
    archive.Close();
    EXPECT_EQ(archive.Read("resources/only_loose.txt"), "loose");
    // Names never leave the loose folder.
    temp.Write("outside.txt", "x");
    kit::ResourceArchive inner(temp.Path() / "resources");
    EXPECT_FALSE(inner.Read("../outside.txt").has_value());
}

TEST_F(KitArchiveTest, BytesThatAreNoZipOpenNothing) {
    kit::ResourceArchive archive(temp.Path());
    EXPECT_FALSE(archive.OpenMemory("not a zip"));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_FALSE(archive.OpenFile(temp.Path() / "missing.zip"));
}

TEST_F(KitArchiveTest, AnArchivePastTheZipBoundsOpensNeitherFromBytesNorFromAFile) {
    struct Row {
        const char* what;
        std::string bytes;
        bool opens;
    };
    // The zip program's end record, comment length 0: a copy is one more record a zip reader may take.
    const std::string endRecord = zipBytes.substr(zipBytes.size() - 22);
    std::string copies;
    // 2978 × 22 = 65516 bytes, just under the 65535 the comment length field can hold.
    for (int i = 0; i < 2978; ++i) copies += endRecord;
    // The signature alone, its directory past the file's end: no reader takes it.
    const std::string signatureOnly = std::string("PK\x05\x06", 4) + std::string(18, '\xff');
    // Each row is opened both from memory and from a file holding the same bytes. By these rows,
    // 2048 entries open, 2049 do not, and 33 MiB is refused.
    const Row rows[] = {
        {"the gallery", zipBytes, true},
        {"a comment holding a copy of its end record", WithComment(zipBytes, endRecord), false},
        {"a comment of 2978 copies", WithComment(zipBytes, copies), false},
        {"a comment holding the end record's signature alone", WithComment(zipBytes, signatureOnly), true},
        {"2048 entries", ZipOfTinyFiles(2048), true},
        {"2049 entries", ZipOfTinyFiles(2049), false},
        {"33 MiB", ZipOf33MibOfNoise(), false},
    };
    for (const Row& row : rows) {
        kit::ResourceArchive fromBytes(temp.Path());
        EXPECT_EQ(fromBytes.OpenMemory(row.bytes), row.opens) << row.what;
        // row.zip is overwritten for each row.
        temp.Write("row.zip", row.bytes);
        kit::ResourceArchive fromFile(temp.Path());
        EXPECT_EQ(fromFile.OpenFile(temp.Path() / "row.zip"), row.opens) << row.what;
    }
}

TEST(KitImageBudget, APngCountsWhatItsHeaderDecodesTo) {
    // 4000 × 4000 pixels at four bytes each is 64000000.
    EXPECT_EQ(kit::PngDecodedBytes(PngHeader(4000, 4000)), 64000000u);
    // The product overflows 64 bits; the expected count is UINT64_MAX rounded down to a multiple
    // of four.
    EXPECT_EQ(kit::PngDecodedBytes(PngHeader(0xFFFFFFFF, 0xFFFFFFFF)), UINT64_MAX / 4 * 4);
    // A non-PNG signature, and a header cut off before its height, both give no count.
    EXPECT_EQ(kit::PngDecodedBytes("GIF89a" + std::string(18, '\0')), std::nullopt);
    EXPECT_EQ(kit::PngDecodedBytes(PngHeader(10, 10).substr(0, 20)), std::nullopt);
}

TEST_F(KitArchiveTest, OpenResourceZipRefusesAnArchiveOverTheBoundWithoutCopyingIt) {
    test::TempDir launcher;
    // The launcher's resources.zip is over the size bound. It must not be copied into update, and
    // the embedded zipBytes serve instead.
    launcher.Write("resources.zip", ZipOf33MibOfNoise());
    kit::ResourceArchive archive(launcher.Path());
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", zipBytes),
              kit::OpenedArchive::Embedded);
    EXPECT_FALSE(std::filesystem::exists(launcher.Path() / "update/tmp_resources.zip"));
}

// A link standing where the copy or its folder goes is never written through: the embedded archive serves.
TEST_F(KitArchiveTest, OpenResourceZipWritesNoCopyThroughALink) {
    // Two cases: either update itself is a link to a directory elsewhere, or update is real and
    // tmp_resources.zip is a link to a file holding "kept".
    for (const std::string link : {"update", "update/tmp_resources.zip"}) {
        SCOPED_TRACE(link);
        test::TempDir launcher;
        test::TempDir elsewhere;
        WriteServableSkin(elsewhere);
        // The launcher's resources.zip can serve the skin, so only the link can make
        // OpenResourceZip fall back to the embedded archive.
        test::ZipFolder(elsewhere.Path(), launcher.Path() / "resources.zip");
        if (link != "update") std::filesystem::create_directories(launcher.Path() / "update");
        const std::filesystem::path target = elsewhere.Path() / "target";
        if (link == "update") std::filesystem::create_directories(target);
        else elsewhere.Write("target", "kept");
        std::filesystem::create_symlink(target, launcher.Path() / link);
        kit::ResourceArchive archive(launcher.Path());
        EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", zipBytes),
                  kit::OpenedArchive::Embedded);
        if (link == "update") {
            EXPECT_FALSE(std::filesystem::exists(target / "tmp_resources.zip"));
        } else {
            EXPECT_EQ(test::TempDir::Read(target), "kept");
        }
    }
}

// The same archive object is reopened by each call, so each result shows what that call alone
// opened.
TEST_F(KitArchiveTest, OpenResourceZipPrefersACopyOfResourcesZip) {
    test::TempDir other;
    const std::filesystem::path otherZip = temp.Path() / "other.zip";
    WriteServableSkin(other);
    other.Write("resources/marker.txt", "override");
    test::ZipFolder(other.Path(), otherZip);

    test::TempDir launcher;
    std::filesystem::create_directories(launcher.Path() / "update");
    kit::ResourceArchive archive(launcher.Path());

    // Without resources.zip: the embedded archive.
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", zipBytes),
              kit::OpenedArchive::Embedded);
    EXPECT_TRUE(archive.Exists("resources/themes/default/global.xml"));

    // With it: a copy in the update folder is opened, over an older copy.
    std::filesystem::copy_file(otherZip, launcher.Path() / "resources.zip");
    launcher.Write("update/tmp_resources.zip", "stale");
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", zipBytes),
              kit::OpenedArchive::Override);
    EXPECT_EQ(archive.Read("resources/marker.txt"), "override");
    EXPECT_EQ(test::ReadBytes(launcher.Path() / "update/tmp_resources.zip"), test::ReadBytes(otherZip));

    // No update folder yet, as on a first start: it is made for the copy.
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "missing", zipBytes),
              kit::OpenedArchive::Override);
    EXPECT_EQ(test::ReadBytes(launcher.Path() / "missing/tmp_resources.zip"), test::ReadBytes(otherZip));

    // A file where the update folder goes: the copy fails and the embedded archive is used.
    launcher.Write("blocked", "");
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "blocked", zipBytes),
              kit::OpenedArchive::Embedded);
    EXPECT_FALSE(archive.Exists("resources/marker.txt"));

    // A resources.zip that is no archive does not leave the launcher without a skin.
    launcher.Write("resources.zip", "garbage");
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", zipBytes),
              kit::OpenedArchive::Embedded);
    EXPECT_TRUE(archive.Exists("resources/themes/default/global.xml"));

    // With no resources.zip and embedded bytes that are not a zip, nothing opens and the archive
    // is left closed.
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path() / "none", launcher.Path() / "update", "junk"),
              kit::OpenedArchive::None);
    EXPECT_FALSE(archive.IsOpen());
}

// Each row spoils one part of an otherwise servable resources.zip. Only the untouched skin is
// taken as Override; every other row falls back to the embedded skin, which is recognised by
// built_in.txt.
TEST_F(KitArchiveTest, OpenResourceZipTakesOnlyAnArchiveThatCanServeTheSkin) {
    struct Row {
        const char* what;
        std::function<void(const test::TempDir&)> change;
        kit::OpenedArchive opened;
    };
    const std::string main = "resources/themes/default/main/skin.xml";
    test::TempDir builtIn;
    WriteServableSkin(builtIn);
    builtIn.Write("resources/built_in.txt", "");
    // The embedded archive can serve the skin too, so ArchiveServesSkin holds whichever archive
    // opens.
    test::ZipFolder(builtIn.Path(), temp.Path() / "built_in.zip");
    const std::string builtInBytes = test::ReadBytes(temp.Path() / "built_in.zip");
    const Row rows[] = {
        {"a main window and global.xml", [](const test::TempDir&) {}, kit::OpenedArchive::Override},
        {"no main window",
         [&](const test::TempDir& d) { std::filesystem::remove(d.Path() / main); }, kit::OpenedArchive::Embedded},
        {"a main skin file whose root is no Window", [&](const test::TempDir& d) { d.Write(main, "<VBox/>"); },
         kit::OpenedArchive::Embedded},
        {"a main skin file past a bound",
         [&](const test::TempDir& d) { d.Write(main, "<Window>" + std::string(2u << 20, ' ') + "</Window>"); },
         kit::OpenedArchive::Embedded},
        {"a malformed global.xml", [](const test::TempDir& d) { d.Write("resources/themes/default/global.xml", "<G"); },
         kit::OpenedArchive::Embedded},
        // Only the header counts: a 4000 x 4000 image decodes to 61 MiB.
        {"an image that decodes past the bound",
         [](const test::TempDir& d) { d.Write("resources/themes/default/big.png", PngHeader(4000, 4000)); },
         kit::OpenedArchive::Embedded},
    };
    for (const Row& row : rows) {
        test::TempDir skin;
        WriteServableSkin(skin);
        row.change(skin);
        test::TempDir launcher;
        std::filesystem::create_directories(launcher.Path() / "update");
        test::ZipFolder(skin.Path(), launcher.Path() / "resources.zip");
        kit::ResourceArchive archive(launcher.Path());
        EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", builtInBytes),
                  row.opened)
            << row.what;
        EXPECT_EQ(archive.Exists("resources/built_in.txt"), row.opened == kit::OpenedArchive::Embedded) << row.what;
        EXPECT_TRUE(kit::ArchiveServesSkin(archive)) << row.what;
    }
}

// Reloads after the language file and global.xml change on disk. The continuation sees the new
// language, listeners are told after it, and labels already built take the new text.
TEST_F(KitArchiveTest, SkinReloadRereadsGlobalsAndLanguageAndTellsTheListeners) {
    test::TempDir root;
    std::filesystem::copy(test::GalleryDir() / "resources", root.Path() / "resources",
                          std::filesystem::copy_options::recursive);
    kit::ResourceArchive archive(root.Path());
    kit::LanguageTable language;
    kit::Skin skin(archive, language);
    // Starts from the loose copy in root, so the files written to root are what Reload reads.
    ASSERT_TRUE(skin.Start("resources/", "themes/default", "en"));
    kit::SkinWindow window(skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(window.Build());
    auto* title = window.Find<kit::Label>("title");
    EXPECT_EQ(title->GetText(), "Gallery");

    root.Write("resources/lang/en.ini", "STRING_TITLE = Reloaded\n");
    root.Write("resources/themes/default/global.xml",
               "<Global><TextColor name=\"blue\" value=\"#ff123456\"/></Global>");
    std::vector<std::string> order;
    skin.AddReloadListener([&] { order.push_back("repaint"); });
    skin.Reload([&] { order.push_back("continuation " + language.GetText("STRING_TITLE")); });
    EXPECT_EQ(order, (std::vector<std::string>{"continuation Reloaded", "repaint"}));
    EXPECT_EQ(title->GetText(), "Reloaded");  // built labels follow the reloaded table
    EXPECT_EQ(skin.ResolveColour("blue"), (kit::Colour{0xff123456u}));
    // The new global.xml defines only blue, so other colour names and classes resolve to nothing
    // afterwards.
    EXPECT_FALSE(skin.ResolveColour("black").has_value());
    EXPECT_EQ(skin.Globals().Class("btn_close"), nullptr);
}

// Builds the gallery from zipBytes in the zh_CN language and lays it out at 400 × 400 with the
// test measurer. btn_close's rectangle and the image size read from the zip are fixed
// expectations.
TEST_F(KitArchiveTest, GallerySkinBuildsTheSameFromTheZip) {
    kit::ResourceArchive archive(temp.Path());
    ASSERT_TRUE(archive.OpenMemory(zipBytes));
    kit::LanguageTable language;
    kit::Skin skin(archive, language);
    ASSERT_TRUE(skin.Start("resources/", "themes/default", "zh_CN"));
    kit::SkinWindow window(skin, "Gallery", "gallery", "skin.xml");
    ASSERT_TRUE(window.Build());
    window.Layout({400, 400}, test::Measurer());
    EXPECT_EQ(window.FindControl("btn_close")->GetRect(), (kit::Rect{373, 17, 390, 33}));
    EXPECT_EQ(window.Find<kit::Label>("title")->GetText(), "\xe7\x94\xbb\xe5\xbb\x8a");
    EXPECT_EQ(skin.ImageSize("resources/themes/default/public/pause_normal.png"), (kit::Size{40, 30}));
}

}  // namespace
