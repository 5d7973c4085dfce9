// The skin archive from bytes, from a zip file and as loose files; opening the launcher's archive;
// the skin reload.
#include <gtest/gtest.h>

#include <functional>

#include "kit/model/resource_opening.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "tests/kit_model/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A skin folder the launcher's archive opening accepts: the gallery with a main window.
void WriteServableSkin(const test::TempDir& dir) {
    std::filesystem::copy(test::GalleryDir() / "resources", dir.Path() / "resources",
                          std::filesystem::copy_options::recursive);
    dir.Write("resources/themes/default/main/skin.xml", "<Window size='10,10'><VBox/></Window>");
}

class KitArchiveTest : public ::testing::Test {
protected:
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
    kit::ResourceArchive fromBytes(temp.Path());
    ASSERT_TRUE(fromBytes.OpenMemory(zipBytes));
    kit::ResourceArchive fromFile(temp.Path());
    ASSERT_TRUE(fromFile.OpenFile(zipFile));
    kit::ResourceArchive loose(test::GalleryDir());
    EXPECT_FALSE(loose.IsOpen());
    for (kit::ResourceArchive* a : {&fromBytes, &fromFile, &loose}) {
        EXPECT_EQ(a->Read(entry), expected);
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

    // No update folder: the copy fails and the embedded archive is used.
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "missing", zipBytes),
              kit::OpenedArchive::Embedded);
    EXPECT_FALSE(archive.Exists("resources/marker.txt"));

    // A resources.zip that is no archive does not leave the launcher without a skin.
    launcher.Write("resources.zip", "garbage");
    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path(), launcher.Path() / "update", zipBytes),
              kit::OpenedArchive::Embedded);
    EXPECT_TRUE(archive.Exists("resources/themes/default/global.xml"));

    EXPECT_EQ(kit::OpenResourceZip(archive, launcher.Path() / "none", launcher.Path() / "update", "junk"),
              kit::OpenedArchive::None);
    EXPECT_FALSE(archive.IsOpen());
}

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

TEST_F(KitArchiveTest, SkinReloadRereadsGlobalsAndLanguageAndTellsTheListeners) {
    test::TempDir root;
    std::filesystem::copy(test::GalleryDir() / "resources", root.Path() / "resources",
                          std::filesystem::copy_options::recursive);
    kit::ResourceArchive archive(root.Path());
    kit::LanguageTable language;
    kit::Skin skin(archive, language);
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
    EXPECT_FALSE(skin.ResolveColour("black").has_value());
    EXPECT_EQ(skin.Globals().Class("btn_close"), nullptr);
}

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
