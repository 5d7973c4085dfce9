/*
 * Tests MakeLauncherVersionMap against hand-built expected text, so any change to layout,
 * ordering, hashing or file selection shows up as a byte difference. Entry and Map rebuild the
 * tab-indented JSON the function writes. WriteLauncherFolder fills a folder with launcher files,
 * nested cef files and one unrelated file. The tests cover a full folder, a sparse folder with an
 * old map, an empty folder, a non-ASCII version and unwritable targets.
 */
#include "core/make_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// RFC 1321 test messages and their digests, so the expected maps do not depend on the hasher under test.
const std::string kEmpty = "";
const std::string kA = "a";
const std::string kAbc = "abc";
const std::string kDigest = "message digest";
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string kFox = "The quick brown fox jumps over the lazy dog";
const char* const kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";
const char* const kAMd5 = "0cc175b9c0f1b6a831c399e269772661";
const char* const kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";
const char* const kDigestMd5 = "f96b697d7cb7938d525a2f31aaf161d0";
const char* const kAlphabetMd5 = "c3fcd3d76192e4007dfb496cca67e13b";
const char* const kFoxMd5 = "9e107d9d372bb6826bd81d3542a419d6";

// Each entry ends with ",\n", and the last one passed with last set ends with "\n", so only the
// final entry lacks a comma.
std::string Entry(const std::string& name, const std::string& md5, size_t size, bool last = false) {
    return "\t\t\"" + name + "\" : \n\t\t{\n\t\t\t\"md5\" : \"" + md5 +
           "\",\n\t\t\t\"size\" : " + std::to_string(size) + "\n\t\t}" + (last ? "\n" : ",\n");
}

// The closing brace has no newline after it, so the expected file ends exactly at "}".
std::string Map(const std::string& entries, const std::string& version) {
    return "{\n\t\"list\" : \n\t{\n" + entries + "\t},\n\t\"version\" : \"" + version + "\"\n}";
}

void WriteLauncherFolder(const test::TempDir& dir) {
    dir.Write("launcher.exe", kFox);
    dir.Write("resources.zip", kAbc);
    dir.Write("SourceHanSansCNRegular.ttf", kA);
    dir.Write("SourceHanSansCNBold.ttf", kDigest);
    dir.Write("LomaN.ttf", kAlphabet);
    dir.Write("LomaB.ttf", kEmpty);
    dir.Write("cef/browser.so", kAbc);
    dir.Write("cef/locales/en-US.pak", kA);
    dir.Write("cef/locales/deep/x.bin", kEmpty);
    dir.Write("other.txt", kFox);  // not a launcher file
}

TEST(MakeVersion, WritesTheLauncherMapByteForByte) {
    test::TempDir dir;
    WriteLauncherFolder(dir);
    ASSERT_EQ(MakeLauncherVersionMap("2_3_4", dir.Path().string()), 0);
    // Entries are in byte order: uppercase sorts before lowercase, so LomaB.ttf leads and cef/
    // comes before launcher.exe. Within locales, "deep" precedes "en-US" because 'd' < 'e'. The
    // sizes are the message lengths, for example 26 for the alphabet and 43 for the fox sentence.
    // other.txt is absent.
    const std::string expected =
        Map(Entry("LomaB.ttf", kEmptyMd5, 0) + Entry("LomaN.ttf", kAlphabetMd5, 26) +
                Entry("SourceHanSansCNBold.ttf", kDigestMd5, 14) + Entry("SourceHanSansCNRegular.ttf", kAMd5, 1) +
                Entry("cef/browser.so", kAbcMd5, 3) + Entry("cef/locales/deep/x.bin", kEmptyMd5, 0) +
                Entry("cef/locales/en-US.pak", kAMd5, 1) + Entry("launcher.exe", kFoxMd5, 43) +
                Entry("resources.zip", kAbcMd5, 3, true),
            "2_3_4");
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "launcher_version_map.txt"), expected);
}

TEST(MakeVersion, EmptyVersionGivesDefaultAndMissingFilesAreLeftOut) {
    test::TempDir dir;
    dir.Write("launcher.exe", kFox);
    dir.Write("LomaN.ttf", kAlphabet);
    // The old map is longer than the new one, so exact equality below shows the file was
    // truncated, not overwritten in place.
    dir.Write("launcher_version_map.txt", "an older and much longer map that must be replaced entirely");
    ASSERT_EQ(MakeLauncherVersionMap("", dir.Path().string()), 0);
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "launcher_version_map.txt"),
              Map(Entry("LomaN.ttf", kAlphabetMd5, 26) + Entry("launcher.exe", kFoxMd5, 43, true), "1.0.0"));
}

TEST(MakeVersion, EmptyFolderGivesEmptyList) {
    test::TempDir dir;
    ASSERT_EQ(MakeLauncherVersionMap("1_0_0", dir.Path().string()), 0);
    // An empty folder gives "{}" on the list's own line, a layout Map cannot produce, so it is
    // spelled out here.
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "launcher_version_map.txt"),
              "{\n\t\"list\" : {},\n\t\"version\" : \"1_0_0\"\n}");
}

TEST(MakeVersion, NonAsciiVersionIsWrittenAsEscapes) {
    test::TempDir dir;
    ASSERT_EQ(MakeLauncherVersionMap("v\xc3\xa9", dir.Path().string()), 0);
    EXPECT_NE(test::TempDir::Read(dir.Path() / "launcher_version_map.txt").find("\"v\\u00e9\""), std::string::npos);
}

TEST(MakeVersion, FailsWhenTheMapCannotBeWritten) {
    test::TempDir dir;
    dir.Write("launcher.exe", kFox);
    // A folder in the map's place cannot be replaced by a file.
    std::filesystem::create_directories(dir.Path() / "launcher_version_map.txt" / "held");
    EXPECT_NE(MakeLauncherVersionMap("2_3_4", dir.Path().string()), 0);
    // A folder that does not exist also gives a nonzero result.
    EXPECT_NE(MakeLauncherVersionMap("2_3_4", (dir.Path() / "no_such_folder").string()), 0);
}

}  // namespace
