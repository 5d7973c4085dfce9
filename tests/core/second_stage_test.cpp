#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/second_stage.h"
#include "platform/named_lock.h"
#include "tests/support/fault_server.h"
#include "tests/support/wait.h"
#include "tests/update/apply_test_util.h"
#include "util/json.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using applytest::LauncherFolder;
using applytest::ReadFile;
using applytest::WaitFor;

// The launcher has started up in full once its worker's first tick asks the gate (the gate answers 404): its
// pending files are known by then.
void WaitUntilTheWorkerTicks(const test::FaultServer& gate) {
    ASSERT_TRUE(WaitFor([&] { return !gate.Requests().empty(); }));
}

// A launcher folder with its second-stage copy in place and a new launcher waiting in update.
class SecondStageFolder : public LauncherFolder {
public:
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
    const Row rows[] = {
        {"another source", {"replace", dir + "/save/setting.json", dir + "/launcher.exe", ""}},
        {"another target", {"replace", dir + "/update/launcher.exe", dir + "/save/x.exe", ""}},
        {"a source without a target", {"replace", dir + "/update/launcher.exe", "", ""}},
        {"a target without a source", {"replace", "", dir + "/launcher.exe", ""}},
        {"another program", {"replace", "", "", "/bin/true"}},
        {"a program climbing out", {"replace", "", "", dir + "/../launcher.exe"}},
        {"the copy named as the program", {"replace", "", "", dir + "/launcher_temp.exe"}},
    };
    std::string launcherBefore = ReadFile(folder.Exe());
    // A launcher holds its lock throughout: a stage that got as far as waiting for it would give up on it and
    // go on to its end (the restart, deleting itself). A refusal comes first, before the lock is released.
    platform::NamedLock running;
    ASSERT_EQ(running.Acquire(platform::kLauncherInstanceName), platform::NamedLock::Result::Acquired);
    for (const Row& row : rows) {
        std::optional<int> code = folder.RunStage(row.args);
        ASSERT_TRUE(code.has_value()) << row.what;
        EXPECT_EQ(*code, 2) << row.what << ": the refusal's own exit code";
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
    fs::copy_file(applytest::BuiltLauncher(), lonely / "launcher_temp.exe");
    EXPECT_NE(folder.Run(lonely / "launcher_temp.exe", {"replace", "", "", ""}), 0);
    EXPECT_TRUE(fs::exists(lonely / "launcher_temp.exe"));
}

TEST(SecondStage, TakesTheNewLauncherAppliesTheListsAndDeletesItself) {
    SecondStageFolder folder;
    folder.Dir().Write("update/cef/locales/en.pak", "pak bytes");
    folder.Dir().Write("update/cef/blocked.bin", "new blocked");
    fs::create_directories(folder.Path() / "cef/blocked.bin");  // a folder in the way
    folder.Dir().Write("update/LomaN.ttf", "new font");
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(),
                                    {"cef/locales/en.pak", "cef/gone.bin", "cef/blocked.bin", "../outside.bin"}));
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/font_update.txt").string(), {"LomaN.ttf"}));

    // The form the launcher gives: paths relative to the launcher folder.
    EXPECT_EQ(folder.RunStage({"replace", "./update/launcher.exe", "./launcher.exe", ""}), 0);

    EXPECT_EQ(ReadFile(folder.Exe()), "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(applytest::IsExecutable(folder.Exe()));
    EXPECT_TRUE(fs::exists(folder.Path() / "update/launcher.exe"));
    EXPECT_FALSE(fs::exists(folder.Temp()));
    EXPECT_EQ(ReadFile(folder.Path() / "cef/locales/en.pak"), "pak bytes");
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef/locales/en.pak"));
    // A folder in the target's place never goes away by itself: the entry is not tried again.
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef_update.txt"));
    EXPECT_EQ(ReadFile(applytest::MachineFolder() / "fonts/LomaN.ttf"), "new font");
    EXPECT_EQ(ReadFile(folder.Path() / "LomaN.ttf"), "new font");
    EXPECT_FALSE(fs::exists(folder.Path() / "update/font_update.txt"));
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty());
}

// The folder's launcher.exe is the stand-in for a launcher that starts the second stage and ends when told.
class StartedByALauncher : public SecondStageFolder {
public:
    StartedByALauncher() {
        fs::copy_file(STAGE_PARENT_PATH, Exe(), fs::copy_options::overwrite_existing);
        parentBytes = ReadFile(Exe());
    }
    // The stand-in starts the stage asking for the new executable and a restart of launcher.exe.
    pid_t StartStage() const {
        platform::SpawnOptions options;
        options.workingDir = Path().string();
        std::optional<pid_t> pid = platform::SpawnProcess(
            Exe(), {Go(), Temp(), "replace", "./update/launcher.exe", "./launcher.exe", Exe()}, options);
        EXPECT_TRUE(pid.has_value());
        return pid.value_or(-1);
    }
    std::string Go() const { return (Path() / "go").string(); }
    std::string Runs() const { return ReadFile(Path() / "runs.txt"); }

    std::string parentBytes;
};

TEST(SecondStage, WaitsForTheLauncherThatStartedItToEnd) {
    StartedByALauncher folder;
    const std::string newLauncher = "#!/bin/sh\ntouch restarted\n";
    folder.Dir().Write("update/launcher.exe", newLauncher);
    pid_t parent = folder.StartStage();
    ASSERT_TRUE(WaitFor([&] { return !applytest::ProcessesRunning(folder.Temp()).empty(); }));
    // Longer than any fixed pause: the launcher still runs, so nothing may be copied over it.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(ReadFile(folder.Exe()), folder.parentBytes) << "copied over a launcher that still runs";

    folder.Dir().Write("go", "");
    EXPECT_EQ(platform::WaitProcess(parent, test::WaitLimit()), 0);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));
    EXPECT_EQ(ReadFile(folder.Exe()), newLauncher);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder.Path() / "restarted"); }));
}

// Another launcher holding the lock keeps every file in place; the restart still happens, and the next
// launcher's exit takes what was left.
TEST(SecondStage, ALauncherStillRunningLeavesAllPendingButRestartsAndTheNextExitTakesIt) {
    StartedByALauncher folder;
    const std::string newLauncher = "#!/bin/sh\n# the next launcher\nexit 0\n";
    folder.Dir().Write("update/launcher.exe", newLauncher);
    folder.Dir().Write("launcher_version_map.txt", "{\"launcher.exe\" : {\"md5\" : \"" +
                                                       Md5OfBytes(newLauncher.data(), newLauncher.size()) +
                                                       "\", \"size\" : " + std::to_string(newLauncher.size()) +
                                                       "}, \"version\" : {\"md5\" : \"1_0_1\"}}");
    folder.Dir().Write("update/cef/a.pak", "pak bytes");
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(), {"cef/a.pak"}));
    folder.Dir().Write("go", "");  // the launcher that starts the stage ends at once
    {
        platform::NamedLock running;
        ASSERT_EQ(running.Acquire(platform::kLauncherInstanceName), platform::NamedLock::Result::Acquired);
        EXPECT_EQ(platform::WaitProcess(folder.StartStage(), test::WaitLimit()), 0);
        EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));
        EXPECT_TRUE(WaitFor([&] { return folder.Runs() == "run\nrun\n"; })) << "the restart was lost";
    }
    EXPECT_EQ(ReadFile(folder.Exe()), folder.parentBytes);
    EXPECT_FALSE(fs::exists(folder.Path() / "cef/a.pak"));
    EXPECT_TRUE(fs::exists(folder.Path() / "update/cef_update.txt"));

    // The launcher that runs next knows the new executable still waits, and its exit puts it in place.
    // Renamed into place: the restarted stand-in may still be running from the old file.
    fs::copy_file(applytest::BuiltLauncher(), folder.Exe() + ".next");
    fs::rename(folder.Exe() + ".next", folder.Exe());
    test::FaultServer gate;
    test::WriteLocalSettings(folder.Path(), gate.BaseUrl());
    pid_t launcher = folder.Start();
    WaitUntilTheWorkerTicks(gate);
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, test::WaitLimit()), 0);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()) && ReadFile(folder.Exe()) == newLauncher; }));
    EXPECT_EQ(ReadFile(folder.Path() / "cef/a.pak"), "pak bytes");
}

TEST(SecondStage, ReplaceLauncherStartsTheLauncherAgain) {
    LauncherFolder folder;
    fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    EXPECT_TRUE(ReplaceLauncher(folder.Exe(), false));
    fs::current_path(previous);

    EXPECT_TRUE(WaitFor([&] { return !applytest::ProcessesRunning(folder.Exe()).empty(); }));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder.Path() / "save/EnvConfig.json"); }));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));
    applytest::EndAll(folder.Exe());
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty());
}

TEST(SecondStage, ExitWithPendingFontsStartsOneRunThatAppliesThem) {
    test::FaultServer gate;
    LauncherFolder folder(gate.BaseUrl());
    folder.Dir().Write("update/LomaB.ttf", "pending bold");
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/font_update.txt").string(), {"LomaB.ttf"}));
    pid_t launcher = folder.Start();
    WaitUntilTheWorkerTicks(gate);
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, test::WaitLimit()), 0);

    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Path() / "update/font_update.txt"); }));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));
    EXPECT_EQ(ReadFile(applytest::MachineFolder() / "fonts/LomaB.ttf"), "pending bold");
    // Nothing was asked to start.
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty());
}

TEST(SecondStage, ALauncherSelfUpdateEndedBySigtermTakesTheNewExecutable) {
    const std::string newLauncher = "#!/bin/sh\n# the next launcher\nexit 0\n";
    test::FaultServer server;
    server.AddFile("cdn/launcher.exe", newLauncher);
    server.AddFile("cdn/launcher_version_map.txt", "{\"launcher.exe\" : {\"md5\" : \"" +
                                                       Md5OfBytes(newLauncher.data(), newLauncher.size()) +
                                                       "\", \"size\" : " + std::to_string(newLauncher.size()) +
                                                       "}, \"version\" : {\"md5\" : \"1_0_1\"}}");
    server.AddFile("gate/get/urls", "{\"Others\" : \"{\\\"DlcAddr\\\" : \\\"" + server.BaseUrl() + "cdn/\\\"}\"}");
    LauncherFolder folder(server.BaseUrl() + "gate/");

    pid_t launcher = folder.Start();
    // The launcher's own road runs at start: the new executable waits in update, the map is promoted.
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(folder.Path() / "update/launcher.exe") == newLauncher &&
               fs::exists(folder.Path() / "launcher_version_map.txt") &&
               !fs::exists(folder.Path() / "tmp_launcher_version_map.txt");
    })) << "requests: "
        << server.Requests().size();
    // The new executable was recorded as pending before the map was promoted.
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, test::WaitLimit()), 0);

    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()) && ReadFile(folder.Exe()) == newLauncher; }));
    EXPECT_TRUE(applytest::IsExecutable(folder.Exe()));
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty()) << "nothing was asked to start";
}

}  // namespace
