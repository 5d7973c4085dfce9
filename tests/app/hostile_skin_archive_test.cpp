// Skin archives made from the build's own one with one thing broken or blown up, laid beside the real
// launcher as its resources.zip: with each the player gets a main window that answers (the built-in skin
// where the archive cannot serve, and the log says so), the launcher stays within a few hundred MB and a
// stop ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/window_directory.h"
#include "tests/app/app_test_util.h"
#include "tests/app/skin_archive_recipes.h"
#include "tests/support/child_process.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_message_tool.h"
#include "util/md5.h"

namespace {

using apptest::SkinArchiveRecipe;
using apptest::ThemeEntry;

// The real skin leaves an ASan build of the launcher near 220 MB resident.
constexpr long kResidentLimitKib = 400 * 1024;

const std::string kMainSkin = ThemeEntry("main/skin.xml");
const std::string kMainWindowTag = "<Window size=\"1340,750\" caption=\"0,0,0,30\">";
const std::string kRootBoxTag = "<Box width=\"stretch\" height=\"stretch\" bkimage=\"bg.png\">";

struct Recipe {
    const char* what;
    std::function<void(SkinArchiveRecipe&)> change;
    bool builtInServes;             // the archive cannot serve the skin
    const char* logSays = nullptr;  // what else the log must say of it
};

void PrintTo(const Recipe& recipe, std::ostream* os) { *os << recipe.what; }

// A change of the main window's skin file.
std::function<void(SkinArchiveRecipe&)> EditMainSkin(std::function<std::string(std::string)> edit) {
    return [edit](SkinArchiveRecipe& r) { r.Put(kMainSkin, edit(r.Text(kMainSkin))); };
}

// The first `from` in the main window's skin file replaced by what `to` makes (made when the case runs).
std::function<void(SkinArchiveRecipe&)> ReplaceInMainSkin(std::string from, std::function<std::string()> to) {
    return EditMainSkin([from, to](std::string xml) { return apptest::ReplaceFirst(std::move(xml), from, to()); });
}

std::function<void(SkinArchiveRecipe&)> ReplaceInMainSkin(std::string from, std::string to) {
    return ReplaceInMainSkin(std::move(from), [to] { return to; });
}

// 1 GiB of zeros in place of an entry, declaring its true size or, lying, the size the entry had.
std::function<void(SkinArchiveRecipe&)> GibOfZeros(std::string entry, bool lying) {
    return [entry, lying](SkinArchiveRecipe& r) {
        if (lying) r.PutGibOfZeros(entry, static_cast<uint32_t>(r.Text(entry).size()));
        else r.PutGibOfZeros(entry);
    };
}

std::string Attributes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=\"1\"";
    return out;
}

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Every language file's window title given as that text.
void PutWindowTitleEverywhere(SkinArchiveRecipe& r, const std::string& title) {
    for (const apptest::ZipEntry& entry : std::vector<apptest::ZipEntry>(r.Entries())) {
        if (!entry.name.starts_with("resources/lang/")) continue;
        std::string text = r.Text(entry.name);
        const std::size_t id = text.find("STRING_GAME_TITLE");
        const std::size_t end = text.find('\n', id);
        r.Put(entry.name, text.replace(id, end - id, "STRING_GAME_TITLE = " + title));
    }
}

std::function<void(SkinArchiveRecipe&)> NineGridCorners(const std::string& corner) {
    return ReplaceInMainSkin("bkimage=\"bg.png\"", "bkimage=\"file='bg.png' corner='" + corner + "," + corner + "," +
                                                       corner + "," + corner + "'\"");
}

// Every font of global.xml given that pixel size.
std::function<void(SkinArchiveRecipe&)> EveryFontOfSize(const std::string& size) {
    return [size](SkinArchiveRecipe& r) {
        const std::string globals = ThemeEntry("global.xml");
        static const std::regex fontSize("(<Font [^>]*size=)\"[0-9]+\"");
        const std::string xml = std::regex_replace(r.Text(globals), fontSize, "$1\"" + size + "\"");
        EXPECT_NE(xml.find("size=\"" + size + "\""), std::string::npos);
        r.Put(globals, xml);
    };
}

// The entry with more than a MiB of what `padding` repeats after its text.
std::function<void(SkinArchiveRecipe&)> PaddedPastAMib(std::string entry, std::string_view padding) {
    return [entry, padding](SkinArchiveRecipe& r) {
        r.Put(entry, r.Text(entry) + Repeated(padding, (1u << 20) / padding.size() + 1));
    };
}

// That many different blank PNGs of `side` pixels each way, each painted by a control of the main window.
std::function<void(SkinArchiveRecipe&)> PaintedImages(int count, uint32_t side) {
    return [count, side](SkinArchiveRecipe& r) {
        std::string controls;
        for (int i = 0; i < count; ++i) {
            const std::string name = "big_" + std::to_string(i) + ".png";
            r.Put(ThemeEntry("main/" + name), apptest::BlankPng(side, side, name));
            controls += "<Control width=\"8\" height=\"8\" bkimage=\"" + name + "\"/>";
        }
        r.Put(kMainSkin, apptest::ReplaceFirst(r.Text(kMainSkin), kRootBoxTag, kRootBoxTag + controls));
    };
}

std::vector<Recipe> Recipes() {
    const std::string globals = ThemeEntry("global.xml");
    const std::string english = "resources/lang/en.ini";
    const std::string config = ThemeEntry("common_config.json");
    const std::string image = ThemeEntry("main/bg.png");
    return {
        {"TheBuildsOwnArchive", [](SkinArchiveRecipe&) {}, false},
        {"AnEmptyZip", [](SkinArchiveRecipe& r) { r.Clear(); }, true},
        {"EveryEntryEncrypted", [](SkinArchiveRecipe& r) { r.MarkAllEncrypted(); }, true},
        {"NoMainSkinFile", [](SkinArchiveRecipe& r) { r.Remove(kMainSkin); }, true},
        {"AMainSkinWhoseRootIsNoWindow", EditMainSkin([](std::string xml) {
             xml = apptest::ReplaceFirst(std::move(xml), "<Window ", "<VBox ");
             return apptest::ReplaceFirst(std::move(xml), "</Window>", "</VBox>");
         }),
         true},
        {"AMainWindowNested98LevelsDeep", EditMainSkin([](std::string xml) {
             xml = apptest::ReplaceFirst(std::move(xml), kMainWindowTag, kMainWindowTag + Repeated("<VBox>", 98));
             return apptest::ReplaceFirst(std::move(xml), "</Window>", Repeated("</VBox>", 98) + "</Window>");
         }),
         true},
        {"AGibOfZerosAsGlobalXml", GibOfZeros(globals, false), true},
        {"AGibOfZerosAsTheLanguageFile", GibOfZeros(english, false), true},
        {"AGibOfZerosAsTheCommonConfiguration", GibOfZeros(config, false), true},
        {"AGibOfZerosAsAnImage", GibOfZeros(image, false), true},
        {"AGibOfZerosDeclaredSmallAsGlobalXml", GibOfZeros(globals, true), true},
        {"AGibOfZerosDeclaredSmallAsTheLanguageFile", GibOfZeros(english, true), false},
        {"AGibOfZerosDeclaredSmallAsTheCommonConfiguration", GibOfZeros(config, true), false},
        {"AGibOfZerosDeclaredSmallAsAnImage", GibOfZeros(image, true), false},
        {"AHundredThousandAttributesOnTheMainWindow",
         ReplaceInMainSkin(kMainWindowTag,
                           [] { return "<Window size=\"1340,750\" caption=\"0,0,0,30\"" + Attributes(100000) + ">"; }),
         true},
        {"AMillionChildrenInTheRootBox",
         ReplaceInMainSkin(kRootBoxTag, [] { return kRootBoxTag + Repeated("<Control/>", 1000000); }), true},
        {"ATenMibLabelTextInTheMainSkin",
         ReplaceInMainSkin("textid=\"STRING_GAME_TITLE\"", [] { return "text=\"" + std::string(10u << 20, 'W') + "\""; }),
         true},
        {"A900KibWindowTitleInEveryLanguage",
         [](SkinArchiveRecipe& r) { PutWindowTitleEverywhere(r, std::string(900u << 10, 'W')); }, false},
        {"TitlesOf256KibWithoutSpaces",
         [config](SkinArchiveRecipe& r) {
             const std::string title(256u << 10, 'W');
             r.Put(config, "{\"Titles\": {\"en\": {\"title_main\": \"" + title + "\", \"title_sub\": \"" + title + "\"}}}");
         },
         false},
        {"AWindowOf2147483647EachWay", ReplaceInMainSkin("size=\"1340,750\"", "size=\"2147483647,2147483647\""), false},
        {"AWindowWidthOfMinus2147483648", ReplaceInMainSkin("size=\"1340,750\"", "size=\"-2147483648,750\""), false},
        {"NineGridCornersOfMinus2147483648", NineGridCorners("-2147483648"), false},
        {"NineGridCornersOf2147483647", NineGridCorners("2147483647"), false},
        {"AControlWidthOf2147483647", ReplaceInMainSkin("<Control width=\"24\"", "<Control width=\"2147483647\""),
         false},
        {"AControlWidthOfMinus2147483648",
         ReplaceInMainSkin("<Control width=\"24\"", "<Control width=\"-2147483648\""), false},
        // The built-in language table and configuration stand in for ones over their bounds; titles drop the
        // controls that reorder them; font sizes are clamped; of a name that stands twice the first copy serves.
        {"ALanguageFileOverAMib", PaddedPastAMib(english, "\n; comment"), false, "the built-in table serves"},
        {"ACommonConfigurationOverItsBound", PaddedPastAMib(config, " "), false, "the built-in one serves"},
        {"ARightToLeftOverrideAndIsolatesInTheWindowTitle",
         [](SkinArchiveRecipe& r) { PutWindowTitleEverywhere(r, "\u202Eexe.txt\u2067a b\u2069\u200F1 2"); }, false},
        {"FontsOf4096Pixels", EveryFontOfSize("4096"), false},
        {"FontsOf2147483647Pixels", EveryFontOfSize("2147483647"), false},
        {"AMainSkinThatStandsTwiceTheSecondNoWindow",
         [](SkinArchiveRecipe& r) { r.Append(kMainSkin, "<VBox/>"); }, false, "the first copy serves"},
        {"ACommentOf2978EndRecords", [](SkinArchiveRecipe& r) { r.FillCommentWithEndRecords(2978); }, true},
        {"ACommentOf2978EndRecordsOnTenThousandTinyEntries",
         [](SkinArchiveRecipe& r) {
             for (int i = 0; i < 10000; ++i) r.Append("resources/tiny/" + std::to_string(i), "x");
             r.FillCommentWithEndRecords(2978);
         },
         true},
        {"TwentyFourDifferentImagesOf4000By4000", PaintedImages(24, 4000), true},
    };
}

// The peak resident size of a process, in KiB.
long PeakResidentKib(pid_t pid) {
    const std::string status = test::TempDir::Read("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Whether the process lists its main window: a window marked with its own handle.
bool ShowsItsMainWindow(pid_t pid) {
    for (const platform::WindowInfo& info : platform::EnumerateWindows()) {
        auto mark = info.properties.find("_VRN_LAUNCHER_");
        if (info.pid == pid && mark != info.properties.end() && mark->second == info.handle) return true;
    }
    return false;
}

class OffscreenLauncher : public testing::Test {
protected:
    static void SetUpTestSuite() {
        apptest::RuntimeFolder();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("LANG", "en_US.UTF-8", 1);
    }
};

class HostileSkinArchive : public OffscreenLauncher, public testing::WithParamInterface<Recipe> {};

// Starts the folder's launcher and checks it as the player would notice: its main window answers, it stays within
// a few hundred MB and a stop ends it. What it wrote to its log.
std::string StartAnswerAndStop(const apptest::LauncherFolder& folder, const std::string& logName) {
    const std::string log = (folder.Path() / logName).string();
    test::ChildProcess launcher;
    EXPECT_TRUE(launcher.Start({folder.Exe()}, log));
    const bool shown = apptest::WaitFor([&] { return launcher.Ended() || ShowsItsMainWindow(launcher.Pid()); });
    EXPECT_TRUE(shown && !launcher.Ended()) << test::TempDir::Read(log);
    if (launcher.Ended()) return test::TempDir::Read(log);
    // Answering once is not enough: a window whose every paint lays out a huge text answers no more.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(test::SendSentinelFromOutside("Launcher")) << "message " << i;
    EXPECT_LT(PeakResidentKib(launcher.Pid()), kResidentLimitKib);
    launcher.Signal(SIGTERM);
    EXPECT_EQ(launcher.Wait(), 0) << test::TempDir::Read(log);
    const std::string output = test::TempDir::Read(log);
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    return output;
}

TEST_P(HostileSkinArchive, TheMainWindowAnswersWithinAFewHundredMbAndAStopEndsIt) {
    const Recipe& recipe = GetParam();
    SkinArchiveRecipe archive = SkinArchiveRecipe::Built();
    recipe.change(archive);
    // A first start, as the player unpacked the launcher: no update folder yet.
    apptest::LauncherFolder folder;
    folder.Dir().Write("resources.zip", archive.ZipBytes());
    const std::string output = StartAnswerAndStop(folder, "launcher.log");
    EXPECT_EQ(output.find("the built-in skin serves") != std::string::npos, recipe.builtInServes) << output;
    if (recipe.logSays != nullptr) {
        EXPECT_NE(output.find(recipe.logSays), std::string::npos) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(OneThingChanged, HostileSkinArchive, testing::ValuesIn(Recipes()),
                         [](const testing::TestParamInfo<Recipe>& info) { return std::string(info.param.what); });

// The launcher's own update brings the archive of 24 images of 4000 x 4000 from nginx: the skin reload that
// follows gives way to the built-in skin, and so does the next start, which finds the archive beside it.
TEST_F(OffscreenLauncher, AnArchiveOfImagesPastTheBoundThatTheUpdateBringsLeavesTheBuiltInSkin) {
    SkinArchiveRecipe recipe = SkinArchiveRecipe::Built();
    PaintedImages(24, 4000)(recipe);
    const std::string archive = recipe.ZipBytes();
    test::TempDir server;
    server.Write("www/launcher/resources.zip", archive);
    server.Write("www/launcher/launcher_version_map.txt",
                 "{\"resources.zip\" : {\"md5\" : \"" + Md5OfBytes(archive.data(), archive.size()) + "\", \"size\" : " +
                     std::to_string(archive.size()) + "}, \"version\" : {\"md5\" : \"1_0_1\", \"size\" : 0}}");
    test::NginxServer nginx{server.Path() / "nginx", server.Path() / "www"};
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string files = nginx.BaseUrl() + "launcher/";
    server.Write("www/gate/get/urls",
                 R"({"DlcAddr": [")" + files + R"("], "Others": "{\"DlcAddr\": \")" + files + R"(\"}"})");
    apptest::LauncherFolder folder(nginx.BaseUrl() + "gate/");
    std::filesystem::copy_file(nginx.CaFile(), folder.Path() / "cacert.pem");

    const std::string log = (folder.Path() / "launcher.log").string();
    test::ChildProcess launcher;
    ASSERT_TRUE(launcher.Start({folder.Exe()}, log));
    // The reload after the update copies the new archive into the update folder before it opens it.
    const std::filesystem::path copy = folder.Path() / "update/tmp_resources.zip";
    const bool reloaded = apptest::WaitFor(
        [&] { return launcher.Ended() || (ShowsItsMainWindow(launcher.Pid()) && std::filesystem::exists(copy)); });
    ASSERT_TRUE(reloaded && !launcher.Ended()) << test::TempDir::Read(log);
    EXPECT_TRUE(test::SendSentinelFromOutside("Launcher"));
    launcher.Signal(SIGTERM);
    EXPECT_EQ(launcher.Wait(), 0);
    EXPECT_EQ(test::TempDir::Read(folder.Path() / "resources.zip"), archive);
    EXPECT_NE(test::TempDir::Read(log).find("the built-in skin serves"), std::string::npos) << test::TempDir::Read(log);

    const std::string second = StartAnswerAndStop(folder, "second.log");
    EXPECT_NE(second.find("the built-in skin serves"), std::string::npos) << second;
}

// The process of a main window whose parent is `parent`.
std::optional<pid_t> MainWindowPidUnder(pid_t parent) {
    for (const platform::WindowInfo& info : platform::EnumerateWindows()) {
        const std::string status = test::TempDir::Read("/proc/" + std::to_string(info.pid) + "/status");
        const std::size_t at = status.find("PPid:");
        if (at != std::string::npos && std::atol(status.c_str() + at + 5) == parent && ShowsItsMainWindow(info.pid)) {
            return info.pid;
        }
    }
    return std::nullopt;
}

// A launcher folder as a player unpacks it, resources.zip beside launcher.exe and no update folder yet. The copy
// the skin is opened from goes into that folder, which the worker makes too, in its own time; here the worker's
// mkdir is held back (strace delays every mkdir of the folder by seconds), so the UI's copy comes first, as it
// does on most first starts of a fast build. The archive beside the launcher is still the one that serves.
TEST_F(OffscreenLauncher, AFirstStartTakesTheArchiveBesideTheLauncherWhenTheWorkerMakesTheUpdateFolderLate) {
    apptest::LauncherFolder folder;
    const std::string archive = SkinArchiveRecipe::Built().ZipBytes();
    folder.Dir().Write("resources.zip", archive);
    const std::string log = (folder.Path() / "launcher.log").string();
    test::ChildProcess strace;
    ASSERT_TRUE(strace.Start(
        {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", "./update", "-P", (folder.Path() / "update").string(),
         "-e", "trace=mkdir,mkdirat", "-e", "inject=mkdir,mkdirat:delay_enter=4000000", folder.Exe()},
        log));
    std::optional<pid_t> launcher;
    ASSERT_TRUE(apptest::WaitFor([&] { return strace.Ended() || (launcher = MainWindowPidUnder(strace.Pid())); }))
        << test::TempDir::Read(log);
    ASSERT_TRUE(launcher.has_value()) << test::TempDir::Read(log);
    kill(*launcher, SIGTERM);
    EXPECT_EQ(strace.Wait(), 0);
    const std::string output = test::TempDir::Read(log);
    EXPECT_EQ(output.find("the built-in skin serves"), std::string::npos) << output;
    EXPECT_EQ(test::TempDir::Read(folder.Path() / "update/tmp_resources.zip"), archive);
}

}  // namespace
