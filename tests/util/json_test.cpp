/*
 * Checks the JSON helpers from util/json.h against literal expected results: parsing with error
 * reporting, the indented and compact writers, a key search, pulling a string list out of a
 * member, and writing and reading a list of strings as a file. Each test walks a table of cases.
 * Where a helper has an output argument, the test checks both the return value and that output, so
 * an output changed on failure would show up. The file tests work inside a test::TempDir made in
 * the test itself.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "util/json.h"

namespace {

// Used only for text the tables expect to be valid. A failure is recorded with the text and the
// reader's errors, and the test goes on with whatever value came back.
Json::Value Parsed(const std::string& text) {
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(ParseJson(text, value, errors)) << text << ": " << errors;
    return value;
}

TEST(UtilJson, ParseJson) {
    // These sentinels show a failed parse leaves value unchanged. On empty text, errors keeps its
    // old contents too; on malformed text, errors is filled.
    Json::Value value = "untouched";
    std::string errors = "untouched";
    EXPECT_FALSE(ParseJson("", value, errors));
    EXPECT_EQ(value.asString(), "untouched");
    EXPECT_EQ(errors, "untouched");

    EXPECT_FALSE(ParseJson("{\"a\": ", value, errors));
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(value.asString(), "untouched");

    // Nesting deeper than the reader allows is a parse failure like any other, never an abort.
    for (const std::string& deep : {std::string(1000, '['), std::string(5000, '[') + std::string(5000, ']')}) {
        // Cleared so the non-empty check below proves this parse wrote the errors, not an earlier
        // one.
        errors.clear();
        EXPECT_FALSE(ParseJson(deep, value, errors));
        EXPECT_FALSE(errors.empty());
        EXPECT_EQ(value.asString(), "untouched");
    }

    // Here errors still holds the last failure's text, so the empty check below shows a successful
    // parse clears it.
    EXPECT_TRUE(ParseJson("{\"a\": [1, 2]}", value, errors));
    EXPECT_EQ(value["a"][1].asInt(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST(UtilJson, FileFormFollowsTheWriterConventions) {
    Json::Value value;
    value["zeta"] = 1;
    value["alpha"]["b"] = "\xc3\xa9";
    value["Beta"] = Json::Value(Json::arrayValue);
    value["Beta"].append(true);
    EXPECT_EQ(JsonToText(value),
              "{\n\t\"Beta\" : \n\t[\n\t\ttrue\n\t],\n\t\"alpha\" : \n\t{\n\t\t\"b\" : \"\\u00e9\"\n\t},\n\t"
              "\"zeta\" : 1\n}");
    // Same order and escapes as the indented form, with no whitespace at all.
    EXPECT_EQ(JsonToCompactText(value), "{\"Beta\":[true],\"alpha\":{\"b\":\"\\u00e9\"},\"zeta\":1}");
}

// A folder name that is not UTF-8 (an old archive's Latin-1 name) must come back byte for byte from the file
// form, while well-formed text keeps the escapes the writer always made.
TEST(UtilJson, FileFormGivesEveryStringBackByteForByte) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;  // the string's form in the file
    };
    const Case cases[] = {
        {"latin-1 byte before a separator", "/games/Jeux vid\xe9o/Varneth Game", "/games/Jeux vid\xe9o/Varneth Game"},
        {"lead byte at the end", "vid\xe9", "vid\xe9"},
        {"lead byte before a quote and a backslash", "\xe9\"\xe9\\", "\xe9\\\"\xe9\\\\"},
        {"stray continuation byte", "a\x80z", "a\x80z"},
        {"overlong slash", "a\xc0\xafz", "a\xc0\xafz"},
        {"encoded surrogate", "\xed\xa0\x80", "\xed\xa0\x80"},
        {"cut four-byte sequence", "\xf0\x9f\x98", "\xf0\x9f\x98"},
        {"well-formed two, three and four bytes", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80",
         "\\u00e9\\u4e2d\\ud83d\\ude00"},
        {"well-formed next to a stray byte", "\xc3\xa9\xe9\xe4\xb8\xad", "\\u00e9\xe9\\u4e2d"},
        {"control character", "a\tb\x01", "a\\tb\\u0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value document;
        document["gamePath"] = c.text;
        const std::string file = JsonToText(document);
        EXPECT_EQ(file, "{\n\t\"gamePath\" : \"" + c.written + "\"\n}");
        Json::Value read;
        std::string errors;
        ASSERT_TRUE(ParseJson(file, read, errors)) << errors;
        EXPECT_EQ(read["gamePath"].asString(), c.text);

        // A key goes through the same writer and reader, so it must round trip as well.
        Json::Value keyed;
        keyed[c.text] = 1;
        ASSERT_TRUE(ParseJson(JsonToText(keyed), read, errors)) << errors;
        EXPECT_EQ(read.getMemberNames(), std::vector<std::string>{c.text}) << "as a key (make_version's names)";
    }
}

TEST(UtilJson, FindJsonValue) {
    struct Case {
        std::string document;
        bool found;
        std::string value;
    };
    // A key counts only when its value is not null; for example, case three skips the null and
    // finds "z". The search enters array elements but not an object held by a member. Members are
    // visited in order, so "a" is searched before the later "version". A number is returned as
    // itself and reads back as "5".
    const Case cases[] = {
        {R"({"a": [{"version": "x"}], "version": "y"})", true, "x"},
        {R"({"a": {"version": "x"}})", false, ""},
        {R"({"version": null, "w": [{"version": "z"}]})", true, "z"},
        {R"({"b": [1, "s", {"version": "q"}]})", true, "q"},
        {R"(["version"])", false, ""},
        {R"({"version": 5})", true, "5"},
    };
    for (const Case& c : cases) {
        Json::Value found;
        EXPECT_EQ(FindJsonValue(Parsed(c.document), "version", found), c.found) << c.document;
        if (c.found) {
            EXPECT_EQ(found.asString(), c.value) << c.document;
        }
    }
}

TEST(UtilJson, GetJsonStringList) {
    struct Case {
        std::string document;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {R"({"urls": "https://a/"})", {"https://a/"}},
        {R"({"urls": ["https://a/", 7, true, {"x": 1}, "https://b/"]})", {"https://a/", "7", "true", "https://b/"}},
        {R"({"urls": []})", {}},
        {R"({"urls": {"x": 1}})", {}},
        {R"({"other": "x"})", {}},
    };
    for (const Case& c : cases) {
        // Starts non-empty to show the list is replaced. A scalar element becomes text, while
        // nested arrays and objects are dropped.
        std::vector<std::string> list = {"stale"};
        EXPECT_EQ(GetJsonStringList(Parsed(c.document), "urls", list), !c.list.empty()) << c.document;
        EXPECT_EQ(list, c.list) << c.document;
    }
}

TEST(UtilJson, StringListFileLayoutAndRoundTrip) {
    test::TempDir dir;
    std::string path = dir / "font_update.txt";
    ASSERT_TRUE(WriteJsonStringList(path, {"LomaN.ttf", "cef/a \"b\".dll", "\xe6\x80\x9d.ttf"}));
    EXPECT_EQ(test::TempDir::Read(path), "[\n\t\"LomaN.ttf\",\n\t\"cef/a \\\"b\\\".dll\",\n\t\"\\u601d.ttf\"\n]");

    // Reading appends, so "kept" stays first.
    std::vector<std::string> list = {"kept"};
    ASSERT_TRUE(ReadJsonStringList(path, list));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "LomaN.ttf", "cef/a \"b\".dll", "\xe6\x80\x9d.ttf"}));
}

TEST(UtilJson, ReadJsonStringListRejectsOtherRoots) {
    test::TempDir dir;
    struct Case {
        std::string text;
        bool ok;
        std::vector<std::string> list;
    };
    // Only an array root is accepted, and its array and object elements are skipped. Every failure
    // leaves the list empty.
    const Case cases[] = {
        {"[]", true, {}},
        {"[\"a\", [1], {\"b\": 2}, 3]", true, {"a", "3"}},
        {"{\"a\": 1}", false, {}},
        {"null", false, {}},
        {"\"text\"", false, {}},
        {"[\"a\"", false, {}},
        {std::string(1000, '['), false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case.
        std::string path = dir.Write("list.txt", c.text).string();
        std::vector<std::string> list;
        EXPECT_EQ(ReadJsonStringList(path, list), c.ok) << c.text;
        EXPECT_EQ(list, c.list) << c.text;
    }
    std::vector<std::string> list;
    EXPECT_FALSE(ReadJsonStringList(dir / "missing.txt", list));
}

}  // namespace
