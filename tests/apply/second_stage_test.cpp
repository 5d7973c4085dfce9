/*
 * Runs the built launcher as its second-stage copy, "launcher_temp.exe" beside launcher.exe, in
 * separate processes and judges each run by the files it leaves behind. The copy takes a "replace"
 * command with a source, a target and a program. The cases cover argument forms it must refuse, a
 * copy in the wrong place, applying the cef and font lists, waiting for the single-instance lock,
 * and the ways a running launcher starts the copy: ReplaceLauncher, exiting with fonts pending,
 * and a self-update ended by SIGTERM.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/second_stage.h"
#include "platform/named_lock.h"
#include "tests/apply/apply_test_util.h"
#include "tests/support/fault_server.h"
#include "util/md5.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using applytest::LauncherFolder;
using applytest::ReadFile;
using applytest::WaitFor;

// A launcher folder with its second-stage copy in place and a new launcher waiting in update.
class SecondStageFolder : public LauncherFolder {
public:
    // The copy is the built launcher itself, while the waiting new launcher is a shell script that
    // exits 0, so its bytes in launcher.exe show the swap happened.
    SecondStageFolder() {
        fs::copy_file(applytest::BuiltLauncher(), Temp());
        Dir().Write("update/launcher.exe", "#!/bin/sh\nexit 0\n");
    }
    std::optional<int> RunStage(const std::vector<std::string>& args) const { return Run(Temp(), args); }
};

TEST(SecondStage, RefusesEveryOtherFormAndTouchesNothing) {
    SecondStageFolder folder;
    const std::string dir = folder.Path().string();
    struct Row {
        const char* what;
        std::vector<std::string> args;
    };
    // Each row names a source, target or program other than the folder's update/launcher.exe,
    // launcher.exe and launcher, or gives only one of the source and target pair.
    const Row rows[] = {
        {"another source", {"replace", dir + "/save/setting.json", dir + "/launcher.exe", ""}},
        {"another target", {"replace", dir + "/update/launcher.exe", dir + "/save/x.exe", ""}},
        {"a source without a target", {"replace", dir + "/update/launcher.exe", "", ""}},
        {"a target without a source", {"replace", "", dir + "/launcher.exe", ""}},
        {"another program", {"replace", "", "", "/bin/true"}},
        {"a program climbing out", {"replace", "", "", dir + "/../launcher.exe"}},
        {"the copy named as the program", {"replace", "", "", dir + "/launcher_temp.exe"}},
    };
    // Each refused run must leave the launcher's bytes exactly as they were.
    std::string launcherBefore = ReadFile(folder.Exe());
    for (const Row& row : rows) {
        auto start = std::chrono::steady_clock::now();
        std::optional<int> code = folder.RunStage(row.args);
        ASSERT_TRUE(code.has_value()) << row.what;
        EXPECT_NE(*code, 0) << row.what;
        // A refusal must come before the wait the accepting run shows, which takes at least four
        // seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << row.what << ": refused without waiting";
        // The copy deletes itself only after a successful run, so a refused run leaves it in
        // place.
        EXPECT_TRUE(fs::exists(folder.Temp())) << row.what;
        EXPECT_EQ(ReadFile(folder.Exe()), launcherBefore) << row.what;
    }
}

TEST(SecondStage, RunsOnlyAsTheCopyBesideALauncher) {
    SecondStageFolder folder;
    // The launcher itself in the replace mode.
    EXPECT_NE(folder.Run(folder.Exe(), {"replace", "", "", ""}), 0);
    EXPECT_TRUE(fs::exists(folder.Exe()));
    // A copy without a launcher.exe beside it.
    test::TempDir lonely;
    // The copy in a folder with no launcher.exe beside it must refuse, and it must not delete
    // itself.
    fs::copy_file(applytest::BuiltLauncher(), lonely / "launcher_temp.exe");
    EXPECT_NE(folder.Run(lonely / "launcher_temp.exe", {"replace", "", "", ""}), 0);
    EXPECT_TRUE(fs::exists(lonely / "launcher_temp.exe"));
}

TEST(SecondStage, TakesTheNewLauncherAppliesTheListsAndDeletesItself) {
    SecondStageFolder folder;
    folder.Dir().Write("update/cef/locales/en.pak", "pak bytes");
    folder.Dir().Write("update/cef/blocked.bin", "new blocked");
    // A folder at the target path keeps that entry from being copied; the list file is still
    // expected to be removed afterwards.
    fs::create_directories(folder.Path() / "cef/blocked.bin");  // a folder in the way
    folder.Dir().Write("update/LomaN.ttf", "new font");
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(),
                                    {"cef/locales/en.pak", "cef/gone.bin", "cef/blocked.bin", "../outside.bin"}));
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/font_update.txt").string(), {"LomaN.ttf"}));

    // The form the launcher gives: paths relative to the launcher folder.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(folder.RunStage({"replace", "./update/launcher.exe", "./launcher.exe", ""}), 0);
    // Even with no launcher holding the instance lock, the run takes at least four seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);

    EXPECT_EQ(ReadFile(folder.Exe()), "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(applytest::IsExecutable(folder.Exe()));
    // The source stays where it was: the new launcher is copied over the old one, not moved.
    EXPECT_TRUE(fs::exists(folder.Path() / "update/launcher.exe"));
    EXPECT_FALSE(fs::exists(folder.Temp()));
    EXPECT_EQ(ReadFile(folder.Path() / "cef/locales/en.pak"), "pak bytes");
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef/locales/en.pak"));
    // A folder in the target's place never goes away by itself: the entry is not tried again.
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef_update.txt"));
    // Each listed font lands in both the machine's fonts folder and the launcher folder.
    EXPECT_EQ(ReadFile(applytest::MachineFolder() / "fonts/LomaN.ttf"), "new font");
    EXPECT_EQ(ReadFile(folder.Path() / "LomaN.ttf"), "new font");
    EXPECT_FALSE(fs::exists(folder.Path() / "update/font_update.txt"));
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty());
}

TEST(SecondStage, WaitsUntilTheLauncherHasGone) {
    SecondStageFolder folder;
    platform::NamedLock running;
    // Holding the single-instance lock in the test process makes the copy behave as if a launcher
    // still ran.
    ASSERT_EQ(running.Acquire(platform::kLauncherInstanceName), platform::NamedLock::Result::Acquired);
    std::string before = ReadFile(folder.Exe());
    pid_t stage = folder.Start(folder.Temp(), {"replace", folder.Path() / "update/launcher.exe",
                                               folder.Path() / "launcher.exe", ""});
    // Six seconds is longer than the copy's four-second minimum, so an unchanged launcher.exe here
    // means the held lock was obeyed.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(ReadFile(folder.Exe()), before) << "copied over a launcher that still runs";
    running.Release();
    EXPECT_EQ(platform::WaitProcess(stage, 30s), 0);
    EXPECT_EQ(ReadFile(folder.Exe()), "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(fs::exists(folder.Temp()));
}

TEST(SecondStage, ReplaceLauncherStartsTheLauncherAgain) {
    LauncherFolder folder;
    fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    // Called with the launcher folder as the current folder, which is restored right after.
    EXPECT_TRUE(ReplaceLauncher(folder.Exe(), false));
    fs::current_path(previous);

    EXPECT_TRUE(WaitFor([&] { return !applytest::ProcessesRunning(folder.Exe()).empty(); }, 30s));
    // save/EnvConfig.json shows the restarted launcher got through its start-up.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder.Path() / "save/EnvConfig.json"); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }, 30s));
    // Ends the restarted launcher so no process outlives the test.
    applytest::EndAll(folder.Exe());
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty());
}

TEST(SecondStage, ExitWithPendingFontsStartsOneRunThatAppliesThem) {
    LauncherFolder folder;
    folder.Dir().Write("update/LomaB.ttf", "pending bold");
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/font_update.txt").string(), {"LomaB.ttf"}));
    pid_t launcher = folder.Start(folder.Exe());
    // Waiting for EnvConfig.json ensures the SIGTERM arrives after start-up, so the launcher's
    // exit path is the one that starts the copy.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder.Path() / "save/EnvConfig.json"); }));
    std::this_thread::sleep_for(200ms);
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, 30s), 0);

    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Path() / "update/font_update.txt"); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }, 30s));
    EXPECT_EQ(ReadFile(applytest::MachineFolder() / "fonts/LomaB.ttf"), "pending bold");
    // Nothing was asked to start.
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty());
}

TEST(SecondStage, ALauncherSelfUpdateEndedBySigtermTakesTheNewExecutable) {
    const std::string newLauncher = "#!/bin/sh\n# the next launcher\nexit 0\n";
    test::FaultServer server;
    server.AddFile("cdn/launcher.exe", newLauncher);
    // The map's md5 and size match the served bytes, so the launcher accepts the download as its
    // next executable.
    server.AddFile("cdn/launcher_version_map.txt",
                   "{\"launcher.exe\" : {\"md5\" : \"" + Md5OfBytes(newLauncher.data(), newLauncher.size()) +
                       "\", \"size\" : " + std::to_string(newLauncher.size()) +
                       "}, \"version\" : {\"md5\" : \"1_0_1\"}}");
    // The gate's answer holds the CDN address inside a JSON string under "Others", so the inner
    // quotes are escaped twice.
    server.AddFile("gate/get/urls", "{\"Others\" : \"{\\\"DlcAddr\\\" : \\\"" + server.BaseUrl() + "cdn/\\\"}\"}");
    LauncherFolder folder(server.BaseUrl() + "gate/");

    pid_t launcher = folder.Start(folder.Exe());
    // The launcher's own road runs at start: the new executable waits in update, the map is promoted.
    ASSERT_TRUE(WaitFor([&] {
        // Ends once the download waits in update and launcher_version_map.txt has taken the place
        // of tmp_launcher_version_map.txt.
        return ReadFile(folder.Path() / "update/launcher.exe") == newLauncher &&
               fs::exists(folder.Path() / "launcher_version_map.txt") &&
               !fs::exists(folder.Path() / "tmp_launcher_version_map.txt");
    }, 60s)) << "requests: " << server.Requests().size();
    std::this_thread::sleep_for(300ms);
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, 30s), 0);

    // The exit path runs the copy, which swaps in the downloaded launcher and then deletes itself.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()) && ReadFile(folder.Exe()) == newLauncher; }, 30s));
    EXPECT_TRUE(applytest::IsExecutable(folder.Exe()));
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty()) << "nothing was asked to start";
}

}  // namespace
