// The common configuration: titles, legal links and community buttons by language.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/model/common_config.h"
#include "tests/kit_model/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The shared JSON mixes sound entries with faulty ones. Titles has a non-string value, and Forum
// has entries with an empty name, a repeated name, no HotImage and no name key, plus a non-array
// language. FAQ keeps its images at section level and has only a de entry.
const char* kConfig = R"({
  "Titles": {"en": {"title_main": "Main", "title_sub": "Sub\nline"}, "ja": {"title_main": 5}},
  "Privacy": {"en": "https://p/en", "ja": "https://p/ja", "ko": "https://p/ko", "zh_TW": "https://p/tw", "zh_CN": "https://p/cn"},
  "Forum": {
    "en": [
      {"name": "discord", "url": "https://d", "NormalImage": "../menu/d_normal.png", "HotImage": "../menu/d_hot.png", "Tooltips": "STRING_JUMP"},
      {"name": "nohot", "url": "https://n", "NormalImage": "../menu/n.png"},
      {"name": "", "url": "https://e", "NormalImage": "e.png", "HotImage": "eh.png"},
      {"name": "discord", "url": "https://d2", "NormalImage": "d.png", "HotImage": "dh.png"},
      {"url": "https://nameless", "NormalImage": "x.png", "HotImage": "y.png"}
    ],
    "fr": "not an array"
  },
  "FAQ": {"NormalImage": "faq.png", "HotImage": "faq_hot.png", "de": {"url": "https://faq/de", "Tooltips": "tip"}}
})";

// For a language no section has ("it"), each section separately falls back to its "en" member.
TEST(KitCommonConfig, EnglishIsTheFallbackPerSection) {
    kit::CommonConfig config;
    ASSERT_TRUE(kit::ParseCommonConfig(kConfig, "it", config));
    EXPECT_EQ(config.titles, (std::map<std::string, std::string>{{"title_main", "Main"}, {"title_sub", "Sub\nline"}}));
    EXPECT_EQ(config.links.at("Privacy"), "https://p/en");
    // Service does not appear in the JSON, so no key is made for it, not even an empty one.
    EXPECT_EQ(config.links.count("Service"), 0u);
    EXPECT_EQ(config.links.at("Forum_discord"), "https://d2");  // a later entry of one name replaces the address
    EXPECT_EQ(config.links.at("Forum_"), "https://e");
    // An entry without HotImage makes neither a link nor a button.
    EXPECT_EQ(config.links.count("Forum_nohot"), 0u);
    EXPECT_EQ(config.links.at("FAQ"), "");  // no language object for it or "en"
    // Buttons keep JSON order, and a repeated name keeps both buttons, each with its own images,
    // under the same key. FAQ takes its images from section level and appears even with an empty
    // url.
    const std::vector<kit::JumpLink> expected = {
        {"../menu/d_normal.png", "../menu/d_hot.png", "STRING_JUMP", "Forum_discord"},
        {"e.png", "eh.png", "", "Forum_"},
        {"d.png", "dh.png", "", "Forum_discord"},
        {"faq.png", "faq_hot.png", "", "FAQ"},
    };
    EXPECT_EQ(config.jumpLinks, expected);
}

// A language member of the wrong type is used as it is, with no English fallback. fr's Forum
// string gives no forum buttons, and ja's numeric title leaves titles empty.
TEST(KitCommonConfig, ALanguageMemberOfAnotherTypeIsNotReplacedByEnglish) {
    kit::CommonConfig config;
    ASSERT_TRUE(kit::ParseCommonConfig(kConfig, "fr", config));
    EXPECT_EQ(config.jumpLinks.size(), 1u);  // only the FAQ button
    ASSERT_TRUE(kit::ParseCommonConfig(kConfig, "ja", config));
    EXPECT_TRUE(config.titles.empty());  // "title_main" is no string
    EXPECT_EQ(config.links.at("Privacy"), "https://p/ja");
    // de's FAQ entry supplies the url and tooltip, while the images still come from section level.
    ASSERT_TRUE(kit::ParseCommonConfig(kConfig, "de", config));
    EXPECT_EQ(config.links.at("FAQ"), "https://faq/de");
    EXPECT_EQ(config.jumpLinks.back().tooltip, "tip");
}

// When the text cannot be parsed, ParseCommonConfig returns false and leaves every list untouched.
// This also holds for 1000 nested '[' characters.
TEST(KitCommonConfig, UnparsableTextLeavesThePreviousLists) {
    kit::CommonConfig config;
    config.titles["title_main"] = "kept";
    EXPECT_FALSE(kit::ParseCommonConfig("{ broken", "en", config));
    EXPECT_FALSE(kit::ParseCommonConfig(std::string(1000, '['), "en", config));
    EXPECT_EQ(config.titles.at("title_main"), "kept");
    // Leading bytes before a // comment line still parse. Success replaces the old lists, so {}
    // leaves titles empty.
    ASSERT_TRUE(kit::ParseCommonConfig("\xEF\xBB\xBF// comment\n{}", "en", config));
    EXPECT_TRUE(config.titles.empty());
}

// Parsed JSON of another kind than an object holds no section: the lists are emptied all the same.
TEST(KitCommonConfig, ARootThatIsNoObjectGivesEmptyLists) {
    // Arrays, numbers, strings and null all parse successfully yet hold no sections. An array
    // wrapping a section-like object is not searched either.
    for (const char* text : {"[1, 2]", "5", "\"Titles\"", "null", "[{\"Privacy\": {\"en\": \"https://p/en\"}}]"}) {
        kit::CommonConfig config;
        config.titles["title_main"] = "old";
        config.links["Privacy"] = "https://old";
        config.jumpLinks.push_back({"a.png", "b.png", "", "FAQ"});
        ASSERT_TRUE(kit::ParseCommonConfig(text, "en", config)) << text;
        EXPECT_TRUE(config.titles.empty()) << text;
        EXPECT_TRUE(config.links.empty()) << text;
        EXPECT_TRUE(config.jumpLinks.empty()) << text;
    }
}

// LoadCommonConfig reads common_config.json from the skin's theme folder. With no such file and no
// built-in archive, it returns false and keeps the previous lists.
TEST(KitCommonConfig, ReadFromTheSkinsThemeFolder) {
    test::GallerySkin gallery;
    kit::CommonConfig config;
    ASSERT_TRUE(kit::LoadCommonConfig(gallery.skin, "en", config));
    EXPECT_EQ(config.titles.at("title_sub"), "Sub\ntitle");
    EXPECT_EQ(config.links.at("Service"), "https://example.com/service");
    ASSERT_EQ(config.jumpLinks.size(), 2u);
    EXPECT_EQ(config.jumpLinks[0].key, "Forum_discord");
    EXPECT_EQ(config.jumpLinks[1].key, "FAQ");

    kit::ResourceArchive empty(std::filesystem::temp_directory_path() / "no-such-folder-for-kit-tests");
    kit::LanguageTable language;
    kit::Skin none(empty, language);
    config.titles["title_main"] = "kept";
    EXPECT_FALSE(kit::LoadCommonConfig(none, "en", config));
    EXPECT_EQ(config.titles.at("title_main"), "kept");
}

// The gallery's archive as a skin's built-in one, beside a theme folder whose configuration each row gives.
TEST(KitCommonConfig, TheBuiltInArchiveStandsInForAConfigurationThatCannotBeUsed) {
    // The gallery folder is zipped and opened as the built-in archive. Each row then gets a fresh
    // theme folder whose configuration is usable, one byte too large, truncated JSON, or missing.
    test::TempDir dir;
    test::ZipFolder(test::GalleryDir(), dir.Path() / "built_in.zip");
    kit::ResourceArchive builtIn;
    ASSERT_TRUE(builtIn.OpenFile(dir.Path() / "built_in.zip"));
    const std::string usable = R"({"Titles": {"en": {"title_main": "Skin"}}})";
    struct Row {
        const char* what;
        std::optional<std::string> file;  // none: the theme lacks it
        std::string title;
    };
    const Row rows[] = {
        {"usable", usable, "Skin"},
        {"a byte over the bound", usable + std::string(kit::kMaxCommonConfigBytes + 1 - usable.size(), ' '),
         "Main title"},
        {"no JSON", "{\"Titles\": ", "Main title"},
        {"missing", std::nullopt, "Main title"},
    };
    for (const Row& row : rows) {
        test::TempDir theme;
        if (row.file) theme.Write("resources/themes/default/common_config.json", *row.file);
        kit::ResourceArchive archive(theme.Path());
        kit::LanguageTable language;
        kit::Skin skin(archive, language, &builtIn);
        kit::CommonConfig config;
        // stderr is captured so that the message logged when the built-in configuration is used
        // can be checked.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(kit::LoadCommonConfig(skin, "en", config)) << row.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(config.titles["title_main"], row.title) << row.what;
        // Falling back reads the gallery's own configuration, which brings its "Main title" and
        // its two buttons. The usable theme file defines no buttons.
        EXPECT_EQ(config.jumpLinks.size(), row.title == "Main title" ? 2u : 0u) << row.what;
        EXPECT_EQ(log.find("the built-in one serves") != std::string::npos, row.title == "Main title")
            << row.what << log;
    }
}

}  // namespace
