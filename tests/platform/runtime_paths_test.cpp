/*
 * Checks where the runtime path functions put their folders. A LAUNCHER_* setting wins over
 * everything else, then the matching XDG variable, then a folder under HOME. Without
 * XDG_RUNTIME_DIR the runtime folder is /tmp/launcher-<uid>. The fixture clears every one of these
 * settings before each test and restores them after it, so each test controls its own environment.
 */
#include "platform/runtime_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

// Every environment variable these tests set; SetUp clears them all and TearDown restores them.
const char* const kSettings[] = {
    "LAUNCHER_RUNTIME_DIR", "LAUNCHER_REGISTRY_FILE", "LAUNCHER_FONTS_DIR", "LAUNCHER_AUTOSTART_DIR",
    "XDG_RUNTIME_DIR",      "XDG_STATE_HOME",         "XDG_CONFIG_HOME",    "HOME"};

// Clears every setting the paths read, and puts the old values back afterwards.
class RuntimePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kSettings) {
            const char* value = getenv(name);
            // An unset variable is kept as nullopt rather than an empty string, so TearDown can
            // tell "unset" from "set to empty" and put back the same state.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A trailing slash on HOME or XDG_CONFIG_HOME does not produce a doubled slash. XDG_RUNTIME_DIR
// adds "/launcher", and XDG_STATE_HOME adds "/launcher/registry.txt".
TEST_F(RuntimePathsTest, DefaultsFollowTheUsersFolders) {
    setenv("HOME", "/home/player/", 1);
    EXPECT_EQ(platform::RuntimeDir(), "/tmp/launcher-" + std::to_string(getuid()));
    EXPECT_EQ(platform::RegistryFilePath(), "/home/player/.local/state/launcher/registry.txt");
    EXPECT_EQ(platform::FontsDir(), "/home/player/.local/share/fonts");
    EXPECT_EQ(platform::AutostartDir(), "/home/player/.config/autostart");

    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    setenv("XDG_STATE_HOME", "/state", 1);
    setenv("XDG_CONFIG_HOME", "/config/", 1);
    EXPECT_EQ(platform::RuntimeDir(), "/run/user/1000/launcher");
    EXPECT_EQ(platform::RegistryFilePath(), "/state/launcher/registry.txt");
    EXPECT_EQ(platform::AutostartDir(), "/config/autostart");
}

// A launcher setting wins over HOME, a trailing slash is dropped (/x/run/ gives /x/run), and an
// empty LAUNCHER_AUTOSTART_DIR falls back to the HOME default.
TEST_F(RuntimePathsTest, SettingsWinAndEmptyOnesCountAsUnset) {
    setenv("HOME", "/home/player", 1);
    setenv("LAUNCHER_RUNTIME_DIR", "/x/run/", 1);
    setenv("LAUNCHER_REGISTRY_FILE", "/x/reg.txt", 1);
    setenv("LAUNCHER_FONTS_DIR", "/x/fonts", 1);
    setenv("LAUNCHER_AUTOSTART_DIR", "", 1);
    EXPECT_EQ(platform::RuntimeDir(), "/x/run");
    EXPECT_EQ(platform::RegistryFilePath(), "/x/reg.txt");
    EXPECT_EQ(platform::FontsDir(), "/x/fonts");
    EXPECT_EQ(platform::AutostartDir(), "/home/player/.config/autostart");
}

TEST_F(RuntimePathsTest, SubFoldersAreMadePrivate) {
    test::TempDir temp;
    setenv("LAUNCHER_RUNTIME_DIR", (temp / "a/b").c_str(), 1);
    // The missing folders a and b are created along with locks, and the full path of the subfolder
    // is returned.
    std::string locks = platform::EnsureRuntimeSubdir("locks");
    ASSERT_EQ(locks, temp / "a/b/locks");
    struct stat info {};
    ASSERT_EQ(stat((temp / "a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A runtime folder that is a file cannot be used.
    temp.Write("file", "x");
    setenv("LAUNCHER_RUNTIME_DIR", (temp / "file").c_str(), 1);
    // When the runtime folder is a regular file, the result is an empty string instead of a path.
    EXPECT_EQ(platform::EnsureRuntimeSubdir("locks"), "");
}

}  // namespace
