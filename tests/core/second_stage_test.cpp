#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/second_stage.h"
#include "platform/named_lock.h"
#include "tests/support/fault_server.h"
#include "tests/support/test_bytes.h"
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

// The gate answers that the launcher's files come from "cdn/" of the same server.
void ServeGate(test::FaultServer& server) {
    server.AddFile("gate/get/urls", "{\"Others\" : \"{\\\"DlcAddr\\\" : \\\"" + server.BaseUrl() + "cdn/\\\"}\"}");
}

// A flat launcher map of the given files and their bytes.
std::string LauncherMap(const std::vector<std::pair<std::string, std::string>>& files, const std::string& version) {
    Json::Value map;
    for (const auto& [name, bytes] : files) {
        map[name]["md5"] = Md5OfBytes(bytes.data(), bytes.size());
        map[name]["size"] = static_cast<Json::Int64>(bytes.size());
    }
    map["version"]["md5"] = version;
    return JsonToText(map);
}

std::string Head(const fs::path& path, size_t count) {
    std::ifstream stream(path, std::ios::binary);
    std::string bytes(count, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(stream.gcount()));
    return bytes;
}

// Every resume record below the folder.
std::vector<std::string> ResumeRecords(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".cfg") found.push_back(fs::relative(entry.path(), folder).string());
    }
    return found;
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
    folder.Dir().Write("update/cef/stale.pak", "an older download");
    folder.Dir().Write("update/cef/unnamed.pak", "named by no map");
    folder.Dir().Write("update/LomaN.ttf", "new font");
    folder.Dir().Write("launcher_version_map.txt", LauncherMap({{"cef/locales/en.pak", "pak bytes"},
                                                                {"cef/blocked.bin", "new blocked"},
                                                                {"cef/stale.pak", "the download the map names"}},
                                                               "1_0_1"));
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(),
                                    {"cef/locales/en.pak", "cef/gone.bin", "cef/blocked.bin", "../outside.bin",
                                     "cef/stale.pak", "cef/unnamed.pak"}));
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/font_update.txt").string(), {"LomaN.ttf"}));

    // The form the launcher gives: paths relative to the launcher folder.
    EXPECT_EQ(folder.RunStage({"replace", "./update/launcher.exe", "./launcher.exe", ""}), 0);

    EXPECT_EQ(ReadFile(folder.Exe()), "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(applytest::IsExecutable(folder.Exe()));
    EXPECT_TRUE(fs::exists(folder.Path() / "update/launcher.exe"));
    EXPECT_FALSE(fs::exists(folder.Temp()));
    EXPECT_EQ(ReadFile(folder.Path() / "cef/locales/en.pak"), "pak bytes");
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef/locales/en.pak"));
    // Bytes the map does not name are not the update: they stay where the road finds them.
    for (const char* name : {"cef/stale.pak", "cef/unnamed.pak"}) {
        EXPECT_FALSE(fs::exists(folder.Path() / name)) << name;
        EXPECT_TRUE(fs::exists(folder.Path() / "update" / name)) << name;
    }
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
    folder.Dir().Write("launcher_version_map.txt",
                       LauncherMap({{"launcher.exe", newLauncher}, {"cef/a.pak", "pak bytes"}}, "1_0_1"));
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
    ServeGate(server);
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

// A run that ended early left a runtime file pending; the next run's road fetches a newer one of that name into
// update and is closed while the server stalls. Its exit puts none of those bytes beside the launcher and leaves
// the partial file with its resume record for the road, which takes it up again in the run after.
TEST(SecondStage, AnExitDuringARuntimeDownloadCopiesOnlyWhatTheMapNames) {
    const std::string old = "the runtime in use";
    const std::string pending = test::MakeBytes(5 << 20, 1);
    const std::string newer = test::MakeBytes(5 << 20, 2);
    const std::string pak = "pak bytes";
    test::FaultServer server;
    server.AddFile("cdn/cef/libcef.so", newer);
    server.Script("cdn/cef/libcef.so", {test::FaultRule::HalfThenStall()});
    server.AddFile("cdn/launcher_version_map.txt",
                   LauncherMap({{"cef/libcef.so", newer}, {"cef/a.pak", pak}}, "1_0_2"));
    ServeGate(server);
    LauncherFolder folder(server.BaseUrl() + "gate/");
    folder.Dir().Write("cef/libcef.so", old);
    folder.Dir().Write("update/cef/libcef.so", pending);
    folder.Dir().Write("update/cef/a.pak", pak);
    folder.Dir().Write("update/cef/a.pak.cfg", "{\"md5\" : \"0123\", \"infoList\" : []}");
    folder.Dir().Write("launcher_version_map.txt",
                       LauncherMap({{"cef/libcef.so", pending}, {"cef/a.pak", pak}}, "1_0_1"));
    ASSERT_TRUE(
        WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(), {"cef/libcef.so", "cef/a.pak"}));

    pid_t launcher = folder.Start();
    const fs::path partial = folder.Path() / "update/cef/libcef.so";
    ASSERT_TRUE(WaitFor(
        [&] { return server.RequestCount("cdn/cef/libcef.so") > 0 && Head(partial, 4096) == newer.substr(0, 4096); }));
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, test::WaitLimit()), 0);
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));

    EXPECT_TRUE(ReadFile(folder.Path() / "cef/libcef.so") == old) << "a file the map does not name was put in place";
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_TRUE(ReadFile(partial) != newer) << "the download was meant to be cut short";
    EXPECT_TRUE(fs::exists(partial.string() + ".cfg")) << "the road resumes the download from its record";
    EXPECT_EQ(ReadFile(folder.Path() / "cef/a.pak"), pak);
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef/a.pak"));
    EXPECT_FALSE(fs::exists(folder.Path() / "update/cef_update.txt"));
    EXPECT_EQ(ResumeRecords(folder.Path() / "cef"), std::vector<std::string>{});
    for (const std::string& record : ResumeRecords(folder.Path() / "update")) {
        EXPECT_TRUE(fs::exists(folder.Path() / "update" / fs::path(record).replace_extension())) << record;
    }

    // The next run fetches the rest, lists the file for its exit, and that exit puts it in place.
    launcher = folder.Start();
    ASSERT_TRUE(WaitFor([&] {
        std::vector<std::string> listed;
        return ReadJsonStringList((folder.Path() / "update/cef_update.txt").string(), listed) &&
               listed == std::vector<std::string>{"cef/libcef.so"};
    }));
    kill(launcher, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(launcher, test::WaitLimit()), 0);
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));
    EXPECT_TRUE(ReadFile(folder.Path() / "cef/libcef.so") == newer);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(ResumeRecords(folder.Path()), std::vector<std::string>{});
}

}  // namespace
