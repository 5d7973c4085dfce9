/*
 * Checks how version-map JSON becomes a VersionMap of file names to md5 and size, in two layouts:
 * a top-level "list" object with a "version" string beside it, or a flat object where "version" is
 * itself an entry whose md5 holds the version text. It also covers reading a version from a map
 * file, deciding whether a fetched map is accepted, diffing a local map against a remote one, and
 * writing and reading back a file list. Every test stands alone, and the Parse and Fails helpers
 * wrap ParseVersionMap for the parsing cases.
 */
#include "core/version_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/safe_names.h"
#include "tests/support/temp_dir.h"

namespace {

// Two different lowercase 32-hex-digit texts, so the diff tests can tell equal hashes from changed
// ones; IsMd5Text accepts the first.
const char* const kMd5A = "0cc175b9c0f1b6a831c399e269772661";
const char* const kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";

// On a parse failure this records the text and the error as a test failure but still returns the
// map, so the caller's expectations go on running.
VersionMap Parse(const std::string& text) {
    VersionMap map;
    std::string error;
    EXPECT_TRUE(ParseVersionMap(text, map, error)) << text << ": " << error;
    return map;
}

bool Fails(const std::string& text) {
    VersionMap map{{"keep", {"x", 1}}};
    std::string error;
    return !ParseVersionMap(text, map, error);
}

// In the list layout the top-level "version" string is not stored as an entry, so GetMapVersion
// finds nothing and returns an empty text.
TEST(VersionMap, ReadsListLayoutWithoutVersionEntry) {
    VersionMap map = Parse(R"({"version": "1_2_3", "list": {"a.txt": {"md5": "m1", "size": 3},
                               "dir/b.bin": {"md5": "m2", "size": 7}}})");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map["a.txt"].md5, "m1");
    EXPECT_EQ(map["dir/b.bin"].size, 7);
    EXPECT_EQ(GetMapVersion(map), "");
}

// In the flat layout "version" stays as an ordinary entry with size 0, and its md5 is what
// GetMapVersion returns.
TEST(VersionMap, ReadsFlatLayoutWithVersionPseudoEntry) {
    VersionMap map = Parse(R"({"version": {"md5": "2_0_1"}, "VOSK.exe": {"md5": "m", "size": 10}})");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(GetMapVersion(map), "2_0_1");
    EXPECT_EQ(map["version"].size, 0);
}

// The expected conversions are: a missing size gives 0, the fraction 1.9 is cut to 1, true becomes
// 1, a missing md5 gives an empty text, and the number 12 as md5 becomes the text "12".
TEST(VersionMap, ConvertsMd5AndSizeValues) {
    VersionMap map = Parse(R"({"a": {"md5": "x"}, "b": {"md5": "x", "size": 1.9}, "c": {"size": true},
                               "d": null, "e": {"md5": 12, "size": null}})");
    EXPECT_EQ(map["a"].size, 0);
    EXPECT_EQ(map["b"].size, 1);
    EXPECT_EQ(map["c"].size, 1);
    EXPECT_EQ(map["c"].md5, "");
    EXPECT_EQ(map["d"].md5, "");
    EXPECT_EQ(map["e"].md5, "12");
}

// 2147483648 is 2^31 and 6442450944 is 6 GiB; both must come through in the 64-bit size without
// wrapping.
TEST(VersionMap, SizesOfTwoGibibytesAndMoreParse) {
    VersionMap map = Parse(R"({"big.pak": {"md5": "x", "size": 2147483648},
                               "huge.pak": {"md5": "x", "size": 6442450944}})");
    EXPECT_EQ(map["big.pak"].size, int64_t{2147483648});
    EXPECT_EQ(map["huge.pak"].size, int64_t{6442450944});
}

// Each text must make ParseVersionMap return false. The last two have sizes beyond any 64-bit
// integer: 1e30, and 2^64-1, which still fits unsigned but not signed.
TEST(VersionMap, WrongShapesAndBadTextsFail) {
    const char* const texts[] = {
        "",
        "{\"a\": {\"md5\": \"x\"",               // truncated
        "[1, 2]",                                // not an object
        R"({"version": "1_2_3"})",               // file member that is not an object
        R"({"list": [1]})",                      // "list" not an object
        R"({"a": {"md5": "x", "size": "12"}})",  // size as a string
        R"({"a": {"md5": ["x"]}})",              // md5 as an array
        R"({"a": {"md5": "x", "size": 1e30}})",  // size outside 64 bits
        R"({"a": {"md5": "x", "size": 18446744073709551615}})",
    };
    for (const char* text : texts) EXPECT_TRUE(Fails(text)) << text;
    // A thousand unclosed brackets must be rejected both at the root and inside a member the map
    // does not use.
    EXPECT_TRUE(Fails(std::string(1000, '[')));
    std::string deepFile = "{\"a\": {\"md5\": \"x\", \"size\": 1, \"more\": " + std::string(1000, '[') + "}}";
    EXPECT_TRUE(Fails(deepFile));
}

// "null" and "{}" give empty maps, while a "list" that is null is read as the flat layout, so
// "list" becomes an entry.
TEST(VersionMap, NullAndEmptyDocumentsGiveEmptyMaps) {
    EXPECT_TRUE(Parse("null").empty());
    EXPECT_TRUE(Parse("{}").empty());
    EXPECT_TRUE(Parse(R"({"list": null})").count("list"));
}

// A failed parse leaves the output map exactly as it was and gives a non-empty error text, so a
// caller keeps its earlier map.
TEST(VersionMap, ParseErrorLeavesMapAndGivesErrorText) {
    VersionMap map{{"keep", {"x", 1}}};
    std::string error;
    EXPECT_FALSE(ParseVersionMap("{nope", map, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(map.size(), 1u);
}

// In both layouts every unsafe name is dropped without failing the parse. The map is walked in its
// own order, so "good/file.txt" must come before the flat layout's "version".
TEST(VersionMap, UnsafeNamesAreLeftOutAndTheRestStaysUsable) {
    for (const char* layout : {"flat", "list"}) {
        // In the raw string "a\\b" is JSON for a real backslash and "tab\tname" is JSON for a real
        // tab, so the parser sees those characters, not escape text.
        std::string files = R"("../x": {"md5": "m"}, "/etc/passwd": {"md5": "m"}, "a/./b": {"md5": "m"},
            "C:x": {"md5": "m"}, "a\\b": {"md5": "m"}, "a//b": {"md5": "m"}, "": {"md5": "m"},
            "x/..": {"md5": "m"}, "tab\tname": {"md5": "m"}, "good/file.txt": {"md5": "m", "size": 4})";
        // The flat text puts the files beside a "version" entry; the list text nests them under
        // "list" next to a "version" string.
        std::string text = std::string(layout) == "flat" ? "{" + files + R"(, "version": {"md5": "1_0_0"}})"
                                                         : R"({"version": "1_0_0", "list": {)" + files + "}}";
        VersionMap map = Parse(text);
        std::vector<std::string> names;
        for (const auto& [name, entry] : map) names.push_back(name);
        std::vector<std::string> expected = {"good/file.txt"};
        if (std::string(layout) == "flat") expected.push_back("version");
        EXPECT_EQ(names, expected) << layout;
    }
}

// Names such as "..a", "a.." and ".hidden" are accepted because no whole path segment is "." or
// "..".
TEST(SafeNames, ChecksRelativeNamesMd5TextsAndVersionFolders) {
    for (const char* name : {"a", "a/b/c.txt", "cef/locales/en-US.pak", "..a", "a..", ".hidden", "version"}) {
        EXPECT_TRUE(IsSafeRelativeName(name)) << name;
    }
    // The literal is split after "\x01" because a hex escape takes every hex digit that follows,
    // so "\x01b" would be read as one escape.
    for (const char* name : {"", "/a", "a/", "a//b", ".", "..", "../x", "a/./b", "a/../b", "C:x", "a\\b",
                             "a\x01"
                             "b",
                             "a\x7f"}) {
        EXPECT_FALSE(IsSafeRelativeName(name)) << name;
    }
    // Built with an explicit length of 3, because a char pointer would stop at the NUL and the
    // check would only see "a".
    EXPECT_FALSE(IsSafeRelativeName(std::string("a\0b", 3)));

    // Only exactly 32 lowercase hex digits pass: upper case, 31 digits and a 32-character path
    // text all fail.
    EXPECT_TRUE(IsMd5Text(kMd5A));
    EXPECT_FALSE(IsMd5Text("0CC175B9C0F1B6A831C399E269772661"));
    EXPECT_FALSE(IsMd5Text("0cc175b9c0f1b6a831c399e26977266"));
    EXPECT_FALSE(IsMd5Text("../../../../../../../../etc/pass"));

    // A version folder name is exactly three digit groups joined by single underscores, with no
    // sign, empty group, extra group or trailing path.
    EXPECT_TRUE(IsVersionFolderName("1_0_25"));
    for (const char* text : {"1_0", "1_0_0_0", "_1_0", "1__0", "1_0_", "1_0_x", "-1_0_0", "1_0_0/..", ""}) {
        EXPECT_FALSE(IsVersionFolderName(text)) << text;
    }
}

// ReadMapVersion takes the string from the list layout or the pseudo-entry's md5 from the flat
// layout. An empty "version" object gives an empty text, while a wrong type, a broken file or a
// missing file gives the fallback. The case with a nested array expects "x", the "version" value
// that appears earlier in the text.
TEST(VersionMap, ReadMapVersionReadsEitherLayout) {
    test::TempDir dir;
    struct Case {
        std::string text;
        std::string version;
    };
    const Case cases[] = {
        {R"({"version": "1_2_3", "list": {}})", "1_2_3"},
        {R"({"version": {"md5": "4_5_6"}, "a": {"md5": "m"}})", "4_5_6"},
        {R"({"version": {}})", ""},
        {R"({"version": 5})", "default"},
        {R"({"version": {"md5": [1]}})", "default"},
        {R"({"a": [{"version": "x"}], "version": "y"})", "x"},
        {"{broken", "default"},
    };
    for (const Case& c : cases) {
        std::string path = dir.Write("map.txt", c.text).string();
        // Preset to "stale" so each case shows that the output is always overwritten, even with an
        // empty text.
        std::string version = "stale";
        ReadMapVersion(path, version, "default");
        EXPECT_EQ(version, c.version) << c.text;
    }
    std::string version;
    ReadMapVersion(dir / "missing.txt", version, "1.0.0");
    EXPECT_EQ(version, "1.0.0");
}

// A fetched map is kept only when every version it holds, as the pseudo-entry or as the text's "version", is one.
TEST(VersionMap, AMapIsAcceptedOnlyWithVersionTexts) {
    // 10240 characters, far beyond any accepted version text; substr(0, 60) keeps failure messages
    // short.
    const std::string longVersion(10240, 'v');
    struct Case {
        std::string text;
        bool launcherMap;
        bool accepted;
    };
    // A dotted "1.0.0" is accepted only when the map is a launcher map.
    const Case cases[] = {
        {R"({"version": {"md5": "1_0_2"}, "a": {"md5": "m"}})", false, true},
        {R"({"a": {"md5": "m"}})", false, true},
        {R"({"version": {"md5": ")" + longVersion + R"("}, "a": {"md5": "m"}})", false, false},
        {R"({"version": {"md5": "1_0_2&is_qa=true"}})", false, false},
        {R"({"version": ")" + longVersion + R"(", "list": {}})", true, false},
        {R"({"version": "1.0.0", "list": {}})", true, true},
        {R"({"version": "1.0.0", "list": {}})", false, false},
        {R"({"version": "2_0_1", "list": {"version": {"md5": "x"}}})", true, false},
    };
    for (const Case& c : cases) {
        VersionMap map;
        std::string error;
        ASSERT_TRUE(ParseVersionMap(c.text, map, error)) << c.text.substr(0, 60);
        EXPECT_EQ(HoldsAcceptedVersion(c.text, map, c.launcherMap), c.accepted) << c.text.substr(0, 60);
    }
}

// Only remote entries whose md5 differs from local, or that are missing locally, go into update,
// and size is ignored ("same" has 1 against 99). The stale update entry is cleared, while
// localOnly is appended to in map order. Matched entries are erased from local, leaving only
// "gone" and "version".
TEST(VersionMap, DiffFindsChangedAndNewFilesAndLocalOnlyNames) {
    VersionMap local{{"same", {kMd5A, 1}}, {"changed", {kMd5A, 1}}, {"gone", {kMd5A, 1}}, {"version", {"1_0_0", 0}}};
    VersionMap remote{{"same", {kMd5A, 99}}, {"changed", {kMd5B, 1}}, {"new", {kMd5B, 2}}};
    VersionMap update{{"stale", {}}};
    std::vector<std::string> localOnly{"earlier"};
    DiffVersionMaps(local, remote, update, localOnly);
    EXPECT_EQ(update.size(), 2u);
    EXPECT_TRUE(update.count("changed") && update.count("new"));
    EXPECT_EQ(localOnly, (std::vector<std::string>{"earlier", "gone", "version"}));
    EXPECT_EQ(local.size(), 2u);
}

// The remote "version" pseudo-entry never goes into update, even when nothing is local.
TEST(VersionMap, DiffAgainstEmptyLocalTakesAllButVersion) {
    VersionMap local;
    VersionMap remote{{"a", {kMd5A, 1}}, {"version", {"2_0_0", 0}}};
    VersionMap update;
    std::vector<std::string> localOnly;
    DiffVersionMaps(local, remote, update, localOnly);
    EXPECT_EQ(update.size(), 1u);
    EXPECT_TRUE(update.count("a"));
    EXPECT_TRUE(localOnly.empty());
}

// Equal maps leave update empty and take every entry out of local. The second diff needs a fresh
// local map, because the first one emptied it.
TEST(VersionMap, DiffOfEqualMapsIsEmptyAndCaseOfMd5Counts) {
    VersionMap local{{"a", {kMd5A, 1}}};
    VersionMap update;
    std::vector<std::string> localOnly;
    DiffVersionMaps(local, VersionMap{{"a", {kMd5A, 1}}}, update, localOnly);
    EXPECT_TRUE(update.empty());
    EXPECT_TRUE(local.empty());

    // The md5 comparison is case-sensitive, so an upper-case copy of the same hash counts as
    // changed.
    VersionMap upper{{"a", {"0CC175B9C0F1B6A831C399E269772661", 1}}};
    VersionMap again{{"a", {kMd5A, 1}}};
    DiffVersionMaps(again, upper, update, localOnly);
    EXPECT_EQ(update.size(), 1u);
    EXPECT_TRUE(localOnly.empty());
}

// The written form is tab-indented, with "fileList" before "version", " : " between key and value
// and no final newline; names keep the order they were given.
TEST(FileList, WritesAndReadsBack) {
    test::TempDir dir;
    std::string path = dir / "apply_list.txt";
    ASSERT_TRUE(WriteFileList(path, {"1_2_3", {"b/x.dat", "a.txt"}}));
    EXPECT_EQ(test::TempDir::Read(path),
              "{\n\t\"fileList\" : \n\t[\n\t\t\"b/x.dat\",\n\t\t\"a.txt\"\n\t],\n\t\"version\" : \"1_2_3\"\n}");
    FileList list;
    ASSERT_TRUE(ReadFileList(path, list));
    EXPECT_EQ(list.version, "1_2_3");
    EXPECT_EQ(list.fileList, (std::vector<std::string>{"b/x.dat", "a.txt"}));
}

// An empty list or an empty version makes WriteFileList return false and leaves the old file
// content in place.
TEST(FileList, EmptyListOrVersionLeavesExistingFile) {
    test::TempDir dir;
    std::string path = dir.Write("apply_list.txt", "old").string();
    EXPECT_FALSE(WriteFileList(path, {"1_2_3", {}}));
    EXPECT_FALSE(WriteFileList(path, {"", {"a"}}));
    EXPECT_EQ(test::TempDir::Read(path), "old");
}

// ReadFileList fails on text that does not parse, on a non-object root, on a non-string version,
// on a "fileList" that is not an array, and on a nested array.
TEST(FileList, ReadRejectsWrongShapesAndDropsUnsafeNames) {
    test::TempDir dir;
    const char* const bad[] = {"",
                               "{\"version\": \"1\"",
                               "[]",
                               R"({"version": 1, "fileList": []})",
                               R"({"version": "1", "fileList": "a"})",
                               R"({"version": "1", "fileList": [[1]]})"};
    for (const char* text : bad) {
        FileList list;
        EXPECT_FALSE(ReadFileList(dir.Write("list.txt", text).string(), list)) << text;
    }
    FileList list;
    EXPECT_FALSE(ReadFileList(dir / "missing.txt", list));
    // The same list is reused after the missing-file failure; deep unclosed brackets must also
    // fail.
    EXPECT_FALSE(ReadFileList(dir.Write("list.txt", std::string(1000, '[')).string(), list));

    std::string path =
        dir.Write("list.txt", R"({"version": "1", "fileList": ["ok.txt", "../up", "/abs", "C:x", 7, "a/./b"]})")
            .string();
    // Unsafe names are dropped without failing the read, and the number 7 becomes the text "7".
    ASSERT_TRUE(ReadFileList(path, list));
    EXPECT_EQ(list.fileList, (std::vector<std::string>{"ok.txt", "7"}));
}

}  // namespace
