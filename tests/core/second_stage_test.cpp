#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/exit_decision.h"
#include "core/launcher_data.h"
#include "core/second_stage.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "tests/support/fault_server.h"
#include "tests/support/test_bytes.h"
#include "tests/support/version_map_text.h"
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

std::string Head(const fs::path& path, size_t count) {
    std::ifstream stream(path, std::ios::binary);
    std::string bytes(count, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(stream.gcount()));
    return bytes;
}

// The names a pending list holds; empty when it cannot be read.
std::vector<std::string> ListedIn(const fs::path& list) {
    std::vector<std::string> names;
    ReadJsonStringList(list.string(), names);
    return names;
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
    folder.Dir().Write("launcher_version_map.txt",
                       test::VersionMapText("1_0_1", {{"cef/locales/en.pak", "pak bytes"},
                                                      {"cef/blocked.bin", "new blocked"},
                                                      {"cef/stale.pak", "the download the map names"},
                                                      {"LomaN.ttf", "new font"}}));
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
    // A copy that waits stays listed; one that is gone, an unsafe name or a folder in the target's place (it never
    // goes away by itself) can never be applied and is not tried again.
    std::vector<std::string> left;
    EXPECT_TRUE(ReadJsonStringList((folder.Path() / "update/cef_update.txt").string(), left));
    EXPECT_EQ(left, (std::vector<std::string>{"cef/stale.pak", "cef/unnamed.pak"}));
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

// Another launcher holding its lock keeps every file in place: one of this session (its single-instance lock) or of
// another session (the lock on the launcher folder). The restart still happens, and the next launcher's exit takes
// what was left.
TEST(SecondStage, ALauncherStillRunningLeavesAllPendingButRestartsAndTheNextExitTakesIt) {
    struct Row {
        const char* what;
        bool folderLock;
    };
    for (const Row& row : {Row{"this session's launcher", false}, Row{"another session's launcher", true}}) {
        SCOPED_TRACE(row.what);
        StartedByALauncher folder;
        const std::string newLauncher = "#!/bin/sh\n# the next launcher\nexit 0\n";
        folder.Dir().Write("update/launcher.exe", newLauncher);
        folder.Dir().Write("launcher_version_map.txt",
                           test::VersionMapText("1_0_1", {{"launcher.exe", newLauncher}, {"cef/a.pak", "pak bytes"}}));
        folder.Dir().Write("update/cef/a.pak", "pak bytes");
        ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(), {"cef/a.pak"}));
        folder.Dir().Write("go", "");  // the launcher that starts the stage ends at once
        {
            platform::NamedLock running;
            ASSERT_EQ(row.folderLock ? running.AcquireFolder(folder.Path().string())
                                     : running.Acquire(platform::kLauncherInstanceName),
                      platform::NamedLock::Result::Acquired);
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

// The exit's copy for the second stage fails (a folder stands where it goes; on a full disk the same): no stage
// starts, so the installed fonts stay, and the restart the player confirmed is owed to the exit, which starts the
// launcher itself once it has let go of its lock.
TEST(SecondStage, AFailedCopyStartsNoStageKeepsTheFontsAndTheExitRestarts) {
    LauncherFolder folder;
    fs::create_directories(folder.Path() / "launcher_temp.exe/taken");
    folder.Dir().Write("update/LomaB.ttf", "pending bold");
    folder.Dir().Write("launcher_version_map.txt", test::VersionMapText("1_0_1", {{"LomaB.ttf", "pending bold"}}));
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/font_update.txt").string(), {"LomaB.ttf"}));
    const fs::path installed = applytest::MachineFolder() / "fonts/LomaB.ttf";
    fs::create_directories(installed.parent_path());
    { std::ofstream(installed, std::ios::binary) << "installed bold"; }
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    LauncherData::Instance().pendingWork.Set({.fonts = true});
    RecordLauncherRestart(folder.Exe(), true);
    StartPendingSecondStage();
    LauncherData::Instance().pendingWork.Set({});
    EXPECT_EQ(ReadFile(installed), "installed bold");
    EXPECT_TRUE(applytest::ProcessesRunning(folder.Exe()).empty()) << "the restart waits for the lock";
    RunOwedRestart();
    fs::current_path(previous);
    EXPECT_TRUE(WaitFor([&] { return !applytest::ProcessesRunning(folder.Exe()).empty(); }));
    applytest::EndAll(folder.Exe());
    EXPECT_TRUE(fs::is_directory(folder.Path() / "launcher_temp.exe"));
    EXPECT_TRUE(fs::exists(folder.Path() / "update/font_update.txt"));
}

TEST(SecondStage, ExitWithPendingFontsStartsOneRunThatAppliesThem) {
    test::FaultServer gate;
    LauncherFolder folder(gate.BaseUrl());
    folder.Dir().Write("update/LomaB.ttf", "pending bold");
    folder.Dir().Write("launcher_version_map.txt", test::VersionMapText("1_0_1", {{"LomaB.ttf", "pending bold"}}));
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

// A kind of file the exit puts in place from update: a runtime file beside the launcher, a font also in the
// fonts folder.
struct PendingKind {
    const char* list;
    std::string name;
    std::string companion;
    bool font;
};

// A run that ended early left two files of one kind pending, as the local map names them; the next run's road
// fetches a newer one of the first name into update and is closed while the server stalls (one kind per run: a
// second file from the same server would wait behind the stalled one).
class ExitDuringADownload {
public:
    explicit ExitDuringADownload(const PendingKind& pendingKind)
        : kind(pendingKind), folder(server.BaseUrl() + "gate/") {
        server.AddFile("cdn/" + kind.name, newer);
        server.Script("cdn/" + kind.name, {test::FaultRule::HalfThenStall()});
        server.AddFile("cdn/launcher_version_map.txt",
                       test::VersionMapText("1_0_2", {{kind.name, newer}, {kind.companion, companion}}));
        ServeGate(server);
        for (const fs::path& place : Places(kind.name)) Write(place, inUse);
        folder.Dir().Write("update/" + kind.name, pending);
        folder.Dir().Write("update/" + kind.companion, companion);
        folder.Dir().Write("update/" + kind.companion + ".cfg", "{\"md5\" : \"0123\", \"infoList\" : []}");
        folder.Dir().Write("launcher_version_map.txt",
                           test::VersionMapText("1_0_1", {{kind.name, pending}, {kind.companion, companion}}));
        EXPECT_TRUE(WriteJsonStringList(List().string(), {kind.name, kind.companion}));
        // A start that cannot register the fonts leaves the pending ones to the exit.
        EXPECT_TRUE(platform::RegistryDeleteKey(platform::kFontsKey));
        EXPECT_TRUE(platform::RegistryCreateKey(platform::kFontsKey));
        EXPECT_TRUE(platform::RegistrySetKeyWritable(platform::kFontsKey, !kind.font));
    }
    ~ExitDuringADownload() { platform::RegistrySetKeyWritable(platform::kFontsKey, true); }

    // The places the exit puts a file of this kind.
    std::vector<fs::path> Places(const std::string& name) const {
        if (!kind.font) return {folder.Path() / name};
        return {applytest::MachineFolder() / "fonts" / name, folder.Path() / name};
    }
    fs::path Partial() const { return folder.Path() / "update" / kind.name; }
    fs::path List() const { return folder.Path() / "update" / kind.list; }

    void RunUntilTheDownloadIsCutShort() {
        pid_t launcher = folder.Start();
        ASSERT_TRUE(WaitFor([&] {
            return server.RequestCount("cdn/" + kind.name) > 0 && Head(Partial(), 4096) == newer.substr(0, 4096);
        }));
        Close(launcher);
    }
    // The next run can register the fonts; its road fetches the rest and, with the map promoted, lists the file.
    void RunUntilTheRoadListsIt(const std::function<void()>& beforeTheExit) {
        platform::RegistrySetKeyWritable(platform::kFontsKey, true);
        pid_t launcher = folder.Start();
        ASSERT_TRUE(WaitFor([&] {
            return !fs::exists(folder.Path() / "tmp_launcher_version_map.txt") &&
                   ListedIn(List()) == std::vector<std::string>{kind.name};
        }));
        beforeTheExit();
        Close(launcher);
    }

    const PendingKind kind;
    const std::string inUse = "the file in use";
    const std::string pending = test::MakeBytes(5 << 20, 1);
    const std::string newer = test::MakeBytes(5 << 20, 2);
    const std::string companion = "companion bytes";
    test::FaultServer server;
    LauncherFolder folder;

private:
    static void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void Close(pid_t launcher) const {
        kill(launcher, SIGTERM);
        EXPECT_EQ(platform::WaitProcess(launcher, test::WaitLimit()), 0);
        ASSERT_TRUE(WaitFor([&] { return !fs::exists(folder.Temp()); }));
    }
};

// The exit puts none of the cut-short bytes in place and keeps the file in use; the partial file keeps its resume
// record for the road, and the companion is put in place. A font stays listed, and the next start installs none
// of it either. The run after takes the download up again, and its exit puts it in place.
TEST(SecondStage, AnExitDuringARuntimeOrFontDownloadPutsInPlaceOnlyWhatTheMapNames) {
    const PendingKind kinds[] = {
        {"cef_update.txt", "cef/libcef.so", "cef/a.pak", false},
        {"font_update.txt", "LomaN.ttf", "LomaB.ttf", true},
    };
    for (const PendingKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ExitDuringADownload run(kind);
        ASSERT_NO_FATAL_FAILURE(run.RunUntilTheDownloadIsCutShort());
        for (const fs::path& place : run.Places(kind.name)) {
            EXPECT_TRUE(ReadFile(place) == run.inUse) << place << ": bytes the map does not name were put in place";
        }
        ASSERT_TRUE(fs::exists(run.Partial()));
        EXPECT_TRUE(ReadFile(run.Partial()) != run.newer) << "the download was meant to be cut short";
        EXPECT_TRUE(fs::exists(run.Partial().string() + ".cfg")) << "the road resumes the download from its record";
        for (const fs::path& place : run.Places(kind.companion)) EXPECT_EQ(ReadFile(place), run.companion) << place;
        EXPECT_FALSE(fs::exists(run.folder.Path() / "update" / kind.companion));
        // The cut-short copy waits in update: runtime files and fonts alike stay listed until it is applied.
        EXPECT_EQ(ListedIn(run.List()), std::vector<std::string>{kind.name});
        for (const std::string& record : ResumeRecords(run.folder.Path())) {
            EXPECT_EQ(record.rfind("update/", 0), 0u) << record << ": a record outside update";
            EXPECT_TRUE(fs::exists(run.folder.Path() / fs::path(record).replace_extension())) << record;
        }

        ASSERT_NO_FATAL_FAILURE(run.RunUntilTheRoadListsIt([&] {
            for (const fs::path& place : run.Places(kind.name)) {
                EXPECT_TRUE(ReadFile(place) == run.inUse) << place << ": the start put a cut-short file in place";
            }
        }));
        for (const fs::path& place : run.Places(kind.name)) EXPECT_TRUE(ReadFile(place) == run.newer) << place;
        EXPECT_FALSE(fs::exists(run.Partial()));
        EXPECT_FALSE(fs::exists(run.List()));
        EXPECT_EQ(ResumeRecords(run.folder.Path()), std::vector<std::string>{});
    }
}

}  // namespace
