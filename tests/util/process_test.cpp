/*
 * Checks SplitCommandLine's quoting rules and RunProgram, which starts a program in a given
 * working folder with its argument text split. A small shell script stands in for the program. It
 * writes its working folder and each argument in brackets, so the cases see exactly what arrived
 * and that shell signs reach it as plain text.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "util/process.h"

namespace {

TEST(UtilProcess, SplitCommandLine) {
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
    };
    // Double quotes group text and may sit inside a word, so a"b c"d gives ab cd. A backslash
    // before a quote gives a literal quote, and a lone backslash stays. Two backslashes before a
    // quote give one backslash, and the quote still closes. "" gives an empty argument.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"replace \"\" \"\" \"./launcher.exe\"", {"replace", "", "", "./launcher.exe"}},
        {"\"/games/Varneth Game/VOSK.exe\" x", {"/games/Varneth Game/VOSK.exe", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"back\\slash", {"back\\slash"}},
        {"\"two\\\\\" next", {"two\\", "next"}},
        {"$(rm -rf /) ; `x`", {"$(rm", "-rf", "/)", ";", "`x`"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << c.text;
}

// A stand-in program that records its working folder and arguments, one a line, into "record" there.
std::string WriteRecorder(const test::TempDir& dir, const std::string& relative) {
    // The script writes record.tmp and renames it to record, so a reader that finds record sees
    // all of it.
    return dir
        .Write(relative,
               "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > record.tmp && mv record.tmp record\n")
        .string();
}

// The record once the program has written it (renamed into place whole), empty when it never came.
std::string WaitForRecord(const std::filesystem::path& record) {
    test::WaitFor([&] { return std::filesystem::exists(record); });
    return test::TempDir::Read(record);
}

TEST(UtilProcess, RunProgramPassesArgumentsWithoutAShell) {
    test::TempDir dir;
    std::string program = WriteRecorder(dir, "Varneth Game/VOSK.exe");
    std::string gameFolder = dir / "Varneth Game";
    // The program path is quoted because its folder has a space. Single quotes are not quote marks
    // here, so ';touch hacked' splits into two arguments. No hacked file appears because no shell
    // reads them.
    ASSERT_TRUE(RunProgram("\"" + program + "\"", "0123abcd \"two words\" ';touch hacked'", gameFolder));
    EXPECT_EQ(WaitForRecord(dir.Path() / "Varneth Game/record"),
              gameFolder + "\n[0123abcd]\n[two words]\n[';touch]\n[hacked']\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Varneth Game/hacked"));
}

TEST(UtilProcess, RunProgramKeepsEmptyQuotedArguments) {
    test::TempDir dir;
    std::string program = WriteRecorder(dir, "launcher_temp.exe");
    // Three empty quoted arguments arrive as three empty arguments.
    ASSERT_TRUE(RunProgram(program, "replace \"\" \"\" \"\"", dir.Path().string()));
    EXPECT_EQ(WaitForRecord(dir.Path() / "record"), dir.Path().string() + "\n[replace]\n[]\n[]\n[]\n");
}

TEST(UtilProcess, RunProgramRefusesWhatCannotStart) {
    test::TempDir dir;
    // An empty program path and a missing file both return false.
    EXPECT_FALSE(RunProgram("", "x", ""));
    EXPECT_FALSE(RunProgram(dir / "missing.exe", "", ""));
}

}  // namespace
