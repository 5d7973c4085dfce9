/*
 * Checks the path text helpers. NormalizePath handles trailing slashes, SplitPath splits at the
 * last slash, and JoinPath puts one separator between parts. The fixed folder texts are built once
 * and shared across threads. The default install folder follows the executable's folder, not the
 * working folder.
 */
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "util/paths.h"

namespace {

TEST(UtilPaths, NormalizePath) {
    struct Case {
        std::string path;
        bool trailing;
        std::string expected;
    };
    // With trailing true one slash is added when missing, so empty becomes "/". With false every
    // trailing slash is stripped, but a lone root stays, so "///" gives "/".
    const Case cases[] = {
        {"a/b/c", true, "a/b/c/"}, {"a/b/", true, "a/b/"}, {"", true, "/"},     {"a/b//", false, "a/b"},
        {"a/b", false, "a/b"},     {"/", false, "/"},      {"///", false, "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizePath(c.path, c.trailing), c.expected) << c.path << " trailing " << c.trailing;
    }
}

TEST(UtilPaths, SplitPath) {
    struct Case {
        std::string path;
        bool split;
        std::string folder, name;
    };
    // A trailing slash gives an empty name. A path with no slash, or with only a leading one,
    // returns false and leaves both outputs as they were.
    const Case cases[] = {
        {"update/cef/a.dll", true, "update/cef", "a.dll"},
        {"a/b", true, "a", "b"},
        {"a/b/", true, "a/b", ""},
        {"name", false, "old", "old"},
        {"/name", false, "old", "old"},
        {"", false, "old", "old"},
    };
    for (const Case& c : cases) {
        std::string folder = "old", name = "old";
        EXPECT_EQ(SplitPath(c.path, folder, name), c.split) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(UtilPaths, JoinPath) {
    // A slash is added only when the base lacks one, and an empty base gives the child alone.
    EXPECT_EQ(JoinPath("./update", "a/b.txt"), "./update/a/b.txt");
    EXPECT_EQ(JoinPath("./update/", "x"), "./update/x");
    EXPECT_EQ(JoinPath("", "x"), "x");
}

TEST(UtilPaths, FolderTextsAreBuiltOnceAndKept) {
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    // Eight threads ask at once; all getting the same address shows the text is built once and
    // then kept.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &GetPreDownloadDir(); });
    for (std::thread& thread : threads) thread.join();
    for (const std::string* text : seen) EXPECT_EQ(text, seen[0]);

    EXPECT_EQ(GetBaseDir(), ".");
    EXPECT_EQ(GetSaveDir(), "./save");
    EXPECT_EQ(GetUpdateDir(), "./update");
    EXPECT_EQ(GetExceptionDir(), "./exception");
    EXPECT_EQ(GetPreDownloadDir(), "./update/predownload");

    std::string install = GetDefaultInstallDir();
    EXPECT_EQ(install, platform::ExecutableFolder() + "Varneth Game");
    test::TempDir elsewhere;
    std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    // Moving the working folder leaves the result unchanged.
    EXPECT_EQ(GetDefaultInstallDir(), install);
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
