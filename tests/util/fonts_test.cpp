#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/temp_dir.h"
#include "util/fonts.h"
#include "util/json.h"

namespace fs = std::filesystem;

namespace {

// The launcher's folder, fonts folder and registry store all inside one temporary folder.
class UtilFonts : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.Path());
        test::IsolateLauncherPaths(dir_.Path());
        SetTextRenderOption(std::nullopt);  // no text mode given, whatever a case before gave
        for (std::string_view name : FontFileNames) embedded_[std::string(name)] = "bytes of " + std::string(name);
    }
    void TearDown() override {
        fs::current_path(previous_);
        test::ClearLauncherPaths();
    }
    FontBytesLookup Embedded() {
        return [this](std::string_view name) -> std::optional<std::string_view> {
            auto found = embedded_.find(std::string(name));
            if (found == embedded_.end()) return std::nullopt;
            return std::string_view(found->second);
        };
    }
    // The update copies the tests mean to be complete: those pending through Pend, with exactly those bytes.
    PendingFontCheck Complete() {
        return [this](const std::string& name, const std::string& path) {
            auto found = complete_.find(name);
            return found != complete_.end() && test::TempDir::Read(path) == found->second;
        };
    }
    void Pend(const std::string& name, const std::string& bytes) {
        dir_.Write("update/" + name, bytes);
        complete_[name] = bytes;
    }
    static std::string Registered(std::string_view valueName) {
        auto key = platform::RegistryKey::Open(platform::kFontsKey, platform::RegistryAccess::Read);
        if (!key) return "<no key>";
        auto value = key->GetValue(std::string(valueName));
        return value ? value->text : "<absent>";
    }
    std::string FontFile(std::string_view name) const { return test::TempDir::Read(dir_.Path() / "fonts" / name); }

    test::TempDir dir_;
    fs::path previous_;
    std::map<std::string, std::string> embedded_;
    std::map<std::string, std::string> complete_;
};

TEST_F(UtilFonts, InstallWritesAndRegistersAllFour) {
    dir_.Write("fonts/LomaN.ttf", "another LomaN");
    ASSERT_TRUE(InstallFonts(Embedded(), Complete()));
    EXPECT_EQ(FontFile("LomaN.ttf"), "another LomaN");
    for (size_t row = 1; row < FontFileNames.size(); ++row) {
        EXPECT_EQ(FontFile(FontFileNames[row]), embedded_[std::string(FontFileNames[row])]);
    }
    for (size_t row = 0; row < FontFileNames.size(); ++row) {
        EXPECT_EQ(Registered(FontRegistryNames[row]), FontFileNames[row]);
    }
    FontRenderSettings settings = GetFontRenderSettings();
    EXPECT_EQ(settings.overrideFaces[0], "思源黑体 CN Regular");
    EXPECT_EQ(settings.overrideFaces[1], "思源黑体 CN Bold");
    EXPECT_EQ(settings.overrideFaces[5], "思源黑体 CN Regular");
    EXPECT_TRUE(settings.textAntiAlias);
}

TEST_F(UtilFonts, MissingEmbeddedFontFailsAndLeavesSettingsOff) {
    embedded_.erase("SourceHanSansCNRegular.ttf");
    EXPECT_FALSE(InstallFonts(Embedded(), Complete()));
    EXPECT_EQ(FontFile("LomaB.ttf"), embedded_["LomaB.ttf"]);
    EXPECT_EQ(Registered(FontRegistryNames[1]), "LomaB.ttf");
    EXPECT_EQ(Registered(FontRegistryNames[2]), "<absent>");
    FontRenderSettings settings = GetFontRenderSettings();
    EXPECT_TRUE(settings.overrideFaces[0].empty());
    EXPECT_FALSE(settings.textAntiAlias);
}

TEST_F(UtilFonts, UnwritableFontsKeyFailsInstall) {
    ASSERT_TRUE(platform::RegistrySetKeyWritable(platform::kFontsKey, false));
    EXPECT_FALSE(InstallFonts(Embedded(), Complete()));
    EXPECT_FALSE(GetFontRenderSettings().textAntiAlias);
}

// Only the fonts that a pending update brings are removed before it: the others stay usable.
TEST_F(UtilFonts, UninstallRemovesOnlyTheFontsBeingReplaced) {
    ASSERT_TRUE(InstallFonts(Embedded(), Complete()));
    dir_.Write("fonts/other.ttf", "kept");
    UninstallFonts(Complete());
    for (size_t row = 0; row < FontFileNames.size(); ++row) {
        EXPECT_EQ(FontFile(FontFileNames[row]), embedded_[std::string(FontFileNames[row])]) << "no update pending";
        EXPECT_EQ(Registered(FontRegistryNames[row]), FontFileNames[row]);
    }

    Pend("LomaB.ttf", "new LomaB");
    ASSERT_TRUE(WriteJsonStringList("./update/font_update.txt", {"LomaB.ttf", "LomaN.ttf", "other.ttf"}));
    UninstallFonts(Complete());
    EXPECT_FALSE(fs::exists(dir_.Path() / "fonts/LomaB.ttf"));
    EXPECT_EQ(Registered(FontRegistryNames[1]), "<absent>");
    // LomaN's new file is gone, so nothing will replace it; other.ttf is none of the launcher's fonts.
    for (size_t row : {0, 2, 3}) {
        EXPECT_EQ(FontFile(FontFileNames[row]), embedded_[std::string(FontFileNames[row])]);
        EXPECT_EQ(Registered(FontRegistryNames[row]), FontFileNames[row]);
    }
    EXPECT_EQ(FontFile("other.ttf"), "kept");
    UninstallFonts(Complete());
}

TEST_F(UtilFonts, PendingUpdateKeepsOnlyWhatCouldNotBeCopied) {
    Pend("LomaN.ttf", "new LomaN");
    Pend("LomaB.ttf", "new LomaB");
    Pend("InFolder.ttf", "blocked in the fonts folder");
    Pend("BesideFolder.ttf", "blocked beside the launcher");
    fs::create_directories(dir_.Path() / "fonts/InFolder.ttf");
    fs::create_directories(dir_.Path() / "BesideFolder.ttf");
    ASSERT_TRUE(WriteJsonStringList("./update/font_update.txt",
                                    {"LomaN.ttf", "../evil.ttf", "LomaB.ttf", "InFolder.ttf", "BesideFolder.ttf"}));

    ApplyPendingFonts(Complete());
    EXPECT_EQ(FontFile("LomaN.ttf"), "new LomaN");
    EXPECT_EQ(FontFile("LomaB.ttf"), "new LomaB");
    EXPECT_EQ(test::TempDir::Read(dir_.Path() / "LomaN.ttf"), "new LomaN");
    EXPECT_FALSE(fs::exists(dir_.Path() / "update/LomaN.ttf"));
    // Names whose target is a folder can never be applied: the list is left empty and deleted, so no later exit
    // retries them.
    EXPECT_FALSE(fs::exists(dir_.Path() / "update/font_update.txt"));
}

// A listed font whose copy in update is gone can never be applied: it is dropped while the others are copied, and
// the list goes, so no later start or exit comes back for it (the road lists again every font its map changes).
TEST_F(UtilFonts, AListedFontWhoseUpdateCopyIsGoneIsDropped) {
    Pend("LomaN.ttf", "new LomaN");
    ASSERT_TRUE(WriteJsonStringList("./update/font_update.txt", {"missing.ttf", "LomaN.ttf"}));
    ApplyPendingFonts(Complete());
    EXPECT_FALSE(fs::exists(dir_.Path() / "update/font_update.txt"));
    EXPECT_EQ(FontFile("LomaN.ttf"), "new LomaN");
    EXPECT_EQ(test::TempDir::Read(dir_.Path() / "LomaN.ttf"), "new LomaN");
    EXPECT_FALSE(fs::exists(dir_.Path() / "update/LomaN.ttf"));
}

TEST_F(UtilFonts, InstallAppliesThePendingUpdate) {
    Pend("SourceHanSansCNBold.ttf", "new bold");
    ASSERT_TRUE(WriteJsonStringList("./update/font_update.txt", {"SourceHanSansCNBold.ttf"}));
    ASSERT_TRUE(InstallFonts(Embedded(), Complete()));
    EXPECT_EQ(FontFile("SourceHanSansCNBold.ttf"), "new bold");
    EXPECT_FALSE(fs::exists(dir_.Path() / "update/font_update.txt"));
}

// A listed font whose bytes in update are not the complete ones is a download cut short: neither the exit nor the
// next start removes the installed font for it or puts it in place; it stays listed with its resume record, while
// the complete one beside it is applied.
TEST_F(UtilFonts, ACutShortDownloadKeepsTheInstalledFontAndStaysPending) {
    const std::pair<const char*, std::function<void()>> runs[] = {
        {"the exit",
         [&] {
             UninstallFonts(Complete());
             ApplyPendingFonts(Complete());
         }},
        {"the next start", [&] { EXPECT_TRUE(InstallFonts(Embedded(), Complete())); }},
    };
    for (const auto& [when, run] : runs) {
        fs::remove_all(dir_.Path() / "update");
        dir_.Write("fonts/LomaN.ttf", "LomaN in use");
        dir_.Write("fonts/LomaB.ttf", "LomaB in use");
        ASSERT_TRUE(InstallFonts(Embedded(), Complete()));
        Pend("LomaB.ttf", "new LomaB");
        dir_.Write("update/LomaB.ttf.cfg", "a record for other content");
        complete_["LomaN.ttf"] = "new LomaN";
        dir_.Write("update/LomaN.ttf", "new Lo");
        dir_.Write("update/LomaN.ttf.cfg", "the resume record");
        ASSERT_TRUE(WriteJsonStringList("./update/font_update.txt", {"LomaN.ttf", "LomaB.ttf"}));

        run();
        EXPECT_EQ(FontFile("LomaN.ttf"), "LomaN in use") << when;
        EXPECT_EQ(Registered(FontRegistryNames[0]), "LomaN.ttf") << when;
        EXPECT_FALSE(fs::exists(dir_.Path() / "LomaN.ttf")) << when;
        EXPECT_EQ(test::TempDir::Read(dir_.Path() / "update/LomaN.ttf"), "new Lo") << when;
        EXPECT_TRUE(fs::exists(dir_.Path() / "update/LomaN.ttf.cfg")) << when;
        EXPECT_EQ(FontFile("LomaB.ttf"), "new LomaB") << when;
        EXPECT_FALSE(fs::exists(dir_.Path() / "update/LomaB.ttf")) << when;
        EXPECT_FALSE(fs::exists(dir_.Path() / "update/LomaB.ttf.cfg")) << when;
        std::vector<std::string> left;
        EXPECT_TRUE(ReadJsonStringList("./update/font_update.txt", left)) << when;
        EXPECT_EQ(left, std::vector<std::string>{"LomaN.ttf"}) << when;
    }
}

TEST(UtilFontRendering, TextModeDecidesAntiAliasing) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},        {"taa", true}, {"text_anti_alias", true}, {"TAA", false},
        {"text_anti_alias2", false}, {"", false},   {"none", false},
    };
    for (const auto& [option, antiAlias] : cases) {
        EXPECT_EQ(DecideFontRendering(option).textAntiAlias, antiAlias) << option.value_or("<not given>");
    }
}

TEST(UtilFontRendering, GivenTextModeReachesInstall) {
    test::TempDir dir;
    test::IsolateLauncherPaths(dir.Path());
    SetTextRenderOption("TAA");
    EXPECT_TRUE(InstallFonts([](std::string_view) { return std::optional<std::string_view>("font"); }, {}));
    EXPECT_FALSE(GetFontRenderSettings().textAntiAlias);
    EXPECT_EQ(GetFontRenderSettings().overrideFaces[1], "思源黑体 CN Bold");
    test::ClearLauncherPaths();
}

}  // namespace
