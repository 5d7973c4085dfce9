/*
 * Table tests for the command-line reader and the language override. Read turns a list of strings
 * into an argv for ReadCommandLine. The first test checks that the mode depends on the exact
 * lowercase keyword and the exact argument count, and that the arguments come back unchanged. The
 * second test feeds each row to RecordLanguageArguments and reads back the stored override,
 * clearing it between rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/launch_options.h"

namespace {

LaunchRequest Read(const std::vector<std::string>& args) {
    // The pointers point into args, which outlives the call, so the argv stays valid while
    // ReadCommandLine reads it.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, ChoosesTheModeByCountAndExactWord) {
    struct Row {
        std::vector<std::string> args;
        LaunchMode mode;
    };
    // "replace" needs exactly three further arguments, even empty ones, and "make_version" exactly
    // one; a capitalised keyword or any other count falls back to Normal.
    const Row rows[] = {
        {{"launcher.exe"}, LaunchMode::Normal},
        {{"launcher.exe", "replace", "a", "b", "c"}, LaunchMode::Replace},
        {{"launcher.exe", "replace", "", "", ""}, LaunchMode::Replace},
        {{"launcher.exe", "Replace", "a", "b", "c"}, LaunchMode::Normal},
        {{"launcher.exe", "replace", "a", "b"}, LaunchMode::Normal},
        {{"launcher.exe", "replace", "a", "b", "c", "d"}, LaunchMode::Normal},
        {{"launcher.exe", "make_version", "2_3_4"}, LaunchMode::MakeVersion},
        {{"launcher.exe", "make_version", ""}, LaunchMode::MakeVersion},
        {{"launcher.exe", "make_version"}, LaunchMode::Normal},
        {{"launcher.exe", "make_version", "1", "2"}, LaunchMode::Normal},
        {{"launcher.exe", "set_language", "de"}, LaunchMode::Normal},
        {{"launcher.exe", "other", "x"}, LaunchMode::Normal},
    };
    for (const Row& row : rows) {
        LaunchRequest request = Read(row.args);
        EXPECT_EQ(request.mode, row.mode) << ::testing::PrintToString(row.args);
        // The whole vector, program name included, is kept whatever the mode.
        EXPECT_EQ(request.args, row.args);
    }
}

struct LanguageRow {
    std::vector<std::string> args;
    std::optional<std::string> code;
};

TEST(CommandLine, SetLanguageRecordsTheCodeWhenGivenAndNotEmpty) {
    // Only set_language with one or two further arguments records a code, and only when the first
    // is non-empty; the 40-character code is not recorded.
    const LanguageRow rows[] = {
        {{"launcher.exe", "set_language", "de"}, "de"},
        {{"launcher.exe", "set_language", "xx"}, "xx"},  // the language choice ignores it later
        {{"launcher.exe", "set_language", ""}, std::nullopt},
        {{"launcher.exe", "set_language", "", "taa"}, std::nullopt},
        {{"launcher.exe", "set_language", "fr", "taa"}, "fr"},
        {{"launcher.exe", "set_language"}, std::nullopt},
        {{"launcher.exe", "set_language", "de", "taa", "x"}, std::nullopt},
        {{"launcher.exe", "Set_language", "de"}, std::nullopt},
        {{"launcher.exe", "set_language", std::string(40, 'd')}, std::nullopt},
    };
    for (const LanguageRow& row : rows) {
        // The override persists between calls, so it is cleared before each row and again at the
        // end to keep other tests unaffected.
        ClearLanguageOverride();
        RecordLanguageArguments(Read(row.args));
        EXPECT_EQ(GetLanguageOverride(), row.code) << ::testing::PrintToString(row.args);
    }
    ClearLanguageOverride();
}

}  // namespace
