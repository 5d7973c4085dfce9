/*
 * Runs the start-up probe as its own process inside a temporary launcher folder and compares what
 * its first run writes to save/EnvConfig.json and save/Log.json. SetUp copies the probe in as
 * launcher.exe and sets environment variables that point the runtime, registry, fonts and
 * autostart locations into the temporary folder. Run sets LC_ALL only for the spawned child,
 * starts it with the launcher folder as its working directory and returns its exit code, where 10
 * means a first run. The expected file texts are built exactly, because the files are compared
 * whole.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

// The exact Log.json of a first run. It is compared byte for byte, so tabs, spacing and key order
// all matter.
const char* const kDefaultLog =
    "{\n\t\"downloadSize\" : 0,\n\t\"downloadSpeed\" : 0,\n\t\"downloadTime\" : 0,\n"
    "\t\"downloadVersion\" : \"\",\n\t\"firstInstall\" : true\n}";

// Only the game path and the language index vary between runs. For example, EnvConfigText("/g",
// 15) gives gamePath "/g" and languageType 15 among otherwise fixed defaults.
std::string EnvConfigText(const std::string& gamePath, int languageType) {
    return "{\n\t\"automaticStart\" : false,\n\t\"closeToHide\" : false,\n\t\"downloadLimit\" : false,\n"
           "\t\"downloadSpeed\" : 4096,\n\t\"gamePath\" : \"" +
           gamePath + "\",\n\t\"languageType\" : " + std::to_string(languageType) +
           ",\n\t\"predlcLimit\" : false,\n\t\"predlcSpeed\" : 4096\n}";
}

// A launcher folder holding a copy of the start-up probe as its executable.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolving the temporary path lets expected paths built from folder_ match the resolved
        // paths the probe stores.
        folder_ = std::filesystem::canonical(dir_.Path()) / "launcher";
        std::filesystem::create_directories(folder_);
        // The probe binary's path comes from the CORE_FIRST_RUN_PROBE build macro.
        std::filesystem::copy_file(CORE_FIRST_RUN_PROBE, folder_ / "launcher.exe");
        setenv("LAUNCHER_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        setenv("LAUNCHER_REGISTRY_FILE", (dir_ / "runtime/registry.txt").c_str(), 1);
        setenv("LAUNCHER_FONTS_DIR", (dir_ / "fonts").c_str(), 1);
        setenv("LAUNCHER_AUTOSTART_DIR", (dir_ / "autostart").c_str(), 1);
    }

    // Runs the probe with the locale; its exit code (10 after a first run).
    int Run(const std::string& locale) {
        setenv("LC_ALL", locale.c_str(), 1);
        platform::SpawnOptions options;
        options.workingDir = folder_.string();
        auto pid = platform::SpawnProcess((folder_ / "launcher.exe").string(), {}, options);
        // LC_ALL is unset right after spawning, so the locale reaches only the child and later
        // cases start without it.
        unsetenv("LC_ALL");
        // -1 stands for a spawn that failed or a wait that returned no exit code; it never equals
        // 10 or 0.
        if (!pid) return -1;
        auto code = platform::WaitProcess(*pid, test::WaitLimit());
        return code ? *code : -1;
    }

    std::string Saved(const std::string& name) const { return test::TempDir::Read(folder_ / "save" / name); }
    void Write(const std::string& name, const std::string& text) const { dir_.Write("launcher/" + name, text); }

    test::TempDir dir_;
    std::filesystem::path folder_;
};

TEST_F(FirstRun, WritesDefaultsWithTheLocaleAndTheDefaultGameFolder) {
    struct Case {
        const char* locale;
        int languageType;
    };
    // Each locale gives a stored language index: de_DE gives 15, ja_JP gives 2 and ar_SA falls
    // back to 0.
    for (const Case& c : {Case{"de_DE.UTF-8", 15}, Case{"ja_JP.UTF-8", 2}, Case{"ar_SA.UTF-8", 0}}) {
        // The save folder is removed before each round, so every run is a first run again.
        std::filesystem::remove_all(folder_ / "save");
        ASSERT_EQ(Run(c.locale), 10) << c.locale;
        EXPECT_EQ(Saved("EnvConfig.json"), EnvConfigText((folder_ / "Varneth Game").string(), c.languageType))
            << c.locale;
        EXPECT_EQ(Saved("Log.json"), kDefaultLog);
    }
}

TEST_F(FirstRun, TakesTheLauncherFolderWhenTheGameLiesThere) {
    // With the game's executable placed in the launcher folder, the first run stores the launcher
    // folder itself as gamePath instead of the default game subfolder.
    Write("VOSK.exe", "game");
    ASSERT_EQ(Run("fr_FR.UTF-8"), 10);
    EXPECT_EQ(Saved("EnvConfig.json"), EnvConfigText(folder_.string(), 6));
    EXPECT_EQ(Saved("Log.json"), kDefaultLog);
}

TEST_F(FirstRun, ReadableFilesAreKeptAsTheyAre) {
    const std::string settings = R"({"gamePath": "", "downloadSpeed": 300})";
    const std::string log = R"({"firstInstall": false})";
    Write("save/EnvConfig.json", settings);
    Write("save/Log.json", log);
    // Readable files mean this is not a first run: exit code 0, and both files stay as written
    // even though the settings file lacks most keys.
    ASSERT_EQ(Run("de_DE.UTF-8"), 0);
    EXPECT_EQ(Saved("EnvConfig.json"), settings);
    EXPECT_EQ(Saved("Log.json"), log);
}

TEST_F(FirstRun, DamagedFilesAreReplacedByDefaults) {
    // A truncated object, a JSON array and a bare JSON string are all treated as damaged, and each
    // of them triggers a first run that writes defaults.
    const char* const damaged[] = {"", "{\"gamePath\": \"/ga", "[1, 2]", "\"text\""};
    for (const char* text : damaged) {
        Write("save/EnvConfig.json", text);
        Write("save/Log.json", text);
        // Locale C gives language index 0.
        ASSERT_EQ(Run("C"), 10) << text;
        EXPECT_EQ(Saved("EnvConfig.json"), EnvConfigText((folder_ / "Varneth Game").string(), 0)) << text;
        EXPECT_EQ(Saved("Log.json"), kDefaultLog) << text;
    }
}

TEST_F(FirstRun, AFolderInPlaceOfTheSettingsIsAFirstRunThatCannotSave) {
    // A directory stands where EnvConfig.json belongs: the run still counts as a first run, the
    // directory is left in place and Log.json is written anyway.
    std::filesystem::create_directories(folder_ / "save/EnvConfig.json");
    EXPECT_EQ(Run("C"), 10);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "save/EnvConfig.json"));
    EXPECT_EQ(Saved("Log.json"), kDefaultLog);
}

}  // namespace
