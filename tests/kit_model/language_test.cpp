// Language files: format, lookup, the byte-order mark, loading through the archive, and lookups on
// another thread while the table is replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "tests/kit_model/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// One load covers each line form: ";" starts a comment, a CRLF ending and the spaces around the id
// and value are trimmed, and an empty value or a second "=" drops the line. A later duplicate id
// wins, and a line without "=" is skipped.
TEST(KitLanguageFile, LinesAreReadAsTheFormatSays) {
    kit::LanguageTable table;
    table.Load(
        "; comment = with sign\n"
        "STRING_CONFIRM = CONFIRM\r\n"
        "  STRING_CANCEL=CANCEL  \n"
        "\n"
        "STRING_ERROR_RETRY = \n"
        "STRING_EQ = a = b\n"
        "STRING_SEMI = text; with semicolon\n"
        "KEY;X = ignored\n"
        "STRING_UPDATE_LAUNCHER = first\n"
        "STRING_UPDATE_LAUNCHER = second\n"
        "STRING_BREAK = one\\ntwo\\rthree\n"
        "no sign here\n"
        "STRING_LAST = last");
    struct Case {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        {"STRING_CONFIRM", "CONFIRM"},
        {"STRING_CANCEL", "CANCEL"},
        {"STRING_ERROR_RETRY", ""},  // nothing after the sign: ignored
        {"STRING_EQ", ""},           // a second "=" drops the line
        {"STRING_SEMI", "text; with semicolon"},
        {"KEY;X", ""},
        {"STRING_UPDATE_LAUNCHER", "second"},
        {"STRING_BREAK", "one\ntwo\rthree"},
        {"STRING_LAST", "last"},
        {"STRING_RESOURCE_REPAIR_TIP", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(table.GetText(c.id), c.text) << c.id;
    // Six ids survive: CONFIRM, CANCEL, SEMI, UPDATE_LAUNCHER (counted once), BREAK and LAST.
    EXPECT_EQ(table.Count(), 6u);
}

TEST(KitLanguageFile, EscapesBecomeLineBreaksInOnePass) {
    struct Case {
        std::string written;
        std::string text;
    };
    std::string many;
    std::string manyText;
    // The pieces alternate, so each lone trailing backslash from "\\r\\" is followed by "a" and
    // stays literal. This builds a value of 700000 characters that must still convert exactly.
    for (int i = 0; i < 200000; ++i) {
        many += i % 2 ? "ab\\n" : "\\r\\";
        manyText += i % 2 ? "ab\n" : "\r\\";
    }
    const Case cases[] = {
        {"a\\nb\\rc", "a\nb\rc"},
        {"\\\\n", "\\\n"},  // a backslash before an escape stays
        {"\\", "\\"},
        {"end\\", "end\\"},
        {"\\t\\x", "\\t\\x"},  // no other escapes
        {"\\r\\n\\n\\r", "\r\n\n\r"},
        {many, manyText},
    };
    for (const Case& c : cases) {
        kit::LanguageTable table;
        // Each case gets a fresh table holding a single line.
        table.Load("STRING_X = " + c.written + "\n");
        EXPECT_EQ(table.GetText("STRING_X"), c.text) << c.written.substr(0, 40);
    }
}

TEST(KitLanguageFile, AByteOrderMarkIsNoPartOfTheFirstId) {
    kit::LanguageTable table;
    table.Load("\xEF\xBB\xBFSTRING_TITLE = Title\nSTRING_X = x\n");
    EXPECT_EQ(table.GetText("STRING_TITLE"), "Title");
    // The mark is skipped before a comment line as well, so the comment is not read as an id.
    table.Load("\xEF\xBB\xBF; comment\nSTRING_X = y\n");
    EXPECT_EQ(table.GetText("STRING_X"), "y");
    EXPECT_EQ(table.GetText("STRING_TITLE"), "");  // the table was replaced
}

TEST(KitLanguageFile, LoadedThroughTheArchiveOrLeftEmpty) {
    kit::ResourceArchive loose(test::GalleryDir());
    kit::LanguageTable table;
    EXPECT_TRUE(kit::LoadLanguageFile(loose, "zh_CN", table));
    EXPECT_EQ(table.GetText("STRING_TITLE"), "\xe7\x94\xbb\xe5\xbb\x8a");
    // The failed load for a language with no file also clears what the earlier zh_CN load put in,
    // so the count drops to zero.
    EXPECT_FALSE(kit::LoadLanguageFile(loose, "pl", table));
    EXPECT_EQ(table.Count(), 0u);
}

// The gallery's archive as the built-in one beside a skin folder whose English file is given by each row.
TEST(KitLanguageFile, TheBuiltInArchiveStandsInForAFileThatCannotBeUsed) {
    test::TempDir dir;
    // The gallery folder is packed with ZipFolder and opened as an archive, so the fallback reads
    // the gallery's own English file.
    test::ZipFolder(test::GalleryDir(), dir.Path() / "built_in.zip");
    kit::ResourceArchive builtIn;
    ASSERT_TRUE(builtIn.OpenFile(dir.Path() / "built_in.zip"));
    const std::string usable = "STRING_TITLE = Skin\n";
    struct Row {
        const char* what;
        std::optional<std::string> file;  // none: the skin lacks it
        bool builtInOpen;
        std::string title;
    };
    const Row rows[] = {
        {"usable", usable, true, "Skin"},
        {"a byte over the bound", usable + std::string(kit::kMaxLanguageFileBytes + 1 - usable.size(), ';'), true,
         "Gallery"},
        {"missing", std::nullopt, true, "Gallery"},
        {"over the bound, no built-in archive", std::string(kit::kMaxLanguageFileBytes + 1, ';'), false, ""},
    };
    for (const Row& row : rows) {
        test::TempDir skin;
        if (row.file) skin.Write("resources/lang/en.ini", *row.file);
        kit::ResourceArchive archive(skin.Path());
        // This archive is never opened, so it offers no built-in table; the last row uses it to
        // show that nothing replaces the oversized file.
        kit::ResourceArchive closed;
        kit::LanguageTable table;
        // The table is preloaded so each row shows whether its text was replaced: the last row
        // expects "", so a failed load leaves no old text behind.
        table.Load("STRING_TITLE = before\n");
        // Stderr is captured because the fallback announces itself there.
        testing::internal::CaptureStderr();
        const bool loaded = kit::LoadLanguageFile(archive, "en", table, row.builtInOpen ? &builtIn : &closed);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, !row.title.empty()) << row.what;
        EXPECT_EQ(table.GetText("STRING_TITLE"), row.title) << row.what;
        const bool standsIn = row.title == "Gallery";
        EXPECT_EQ(log.find("resources/lang/en.ini cannot be read within 1048576 bytes: the built-in table serves") !=
                      std::string::npos,
                  standsIn)
            << row.what << ": " << log;
    }
}

TEST(KitLanguageFile, LongLooseLinesAreCutIntoPiecesOf4095Bytes) {
    test::TempDir dir;
    dir.Write("resources/lang/en.ini", "STRING_LONG = " + std::string(5000, 'x') + "\nSTRING_NEXT = next\n");
    kit::ResourceArchive loose(dir.Path());
    kit::LanguageTable table;
    ASSERT_TRUE(kit::LoadLanguageFile(loose, "en", table));
    // The prefix "STRING_LONG = " takes 14 bytes, so the first 4095-byte piece keeps 4081 x's. The
    // remaining 919 x's form a piece with no "=", which is dropped, and the next line still loads.
    EXPECT_EQ(table.GetText("STRING_LONG"), std::string(4095 - 14, 'x'));
    EXPECT_EQ(table.GetText("STRING_NEXT"), "next");
}

TEST(KitLanguageTableThreads, LookupsDuringReplacementSeeTheOldOrTheNewTable) {
    kit::LanguageTable table;
    const std::string oldFile = "STRING_A = old\nSTRING_B = old\n";
    const std::string newFile = "STRING_A = new\nSTRING_B = new\n";
    table.Load(oldFile);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread worker([&] {
        while (!stop.load()) {
            std::string a = table.GetText("STRING_A");
            if (a != "old" && a != "new") ++bad;
        }
    });
    // The loop starts with newFile at i = 0, so every pass flips the whole table. The worker
    // counts any read that is neither complete old nor complete new text.
    for (int i = 0; i < 2000; ++i) table.Load(i % 2 ? oldFile : newFile);
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
