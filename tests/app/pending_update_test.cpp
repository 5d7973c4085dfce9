// The launcher's own update against nginx, run after run with the real launcher: kills after a road, exits while a
// download runs, applies that fail on a folder of the player's. Whatever happens, the files its map names end up
// beside the launcher, and a pending name that can never be applied starts no second stage.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/app/app_test_util.h"
#include "tests/support/nginx_server.h"
#include "tests/support/processes.h"
#include "tests/support/test_bytes.h"
#include "tests/support/version_map_text.h"
#include "tests/support/wait.h"
#include "util/json.h"
#include "util/md5.h"

namespace {

using apptest::LauncherFolder;
using apptest::WaitFor;
namespace fs = std::filesystem;

struct ServedFile {
    std::string name;
    std::string bytes;
};
using Release = std::vector<ServedFile>;

std::string Md5Of(const std::string& bytes) { return Md5OfBytes(bytes.data(), bytes.size()); }

// The MD5 that a flat map gives a name; empty when it names none.
std::string MapMd5(const std::string& mapText, const std::string& name) {
    Json::Value document;
    std::string errors;
    if (!ParseJson(mapText, document, errors) || !document.isMember(name)) return "";
    return document[name]["md5"].asString();
}

constexpr const char* kSecondStageExe = "launcher_temp.exe";
// What a test leaves as launcher_temp.exe: a second stage's start would replace it.
constexpr const char* kNoSecondStage = "not a second stage";

class PendingLauncherFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

    void SetUp() override {
        // A runtime file of the slow folder takes a minute to come: an exit meets its download under way.
        nginx.SetExtraConfig("location /launcher/cef/slow/ { limit_rate 64k; }");
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        server.Write("www/gate/get/urls", R"({"DlcAddr": [")" + nginx.BaseUrl() +
                                              R"(launcher/"], "Others": "{\"DlcAddr\": \")" + nginx.BaseUrl() +
                                              R"(launcher/\"}"})");
        folder.Dir().Write("save/setting.json", R"({"GateURLs": [")" + nginx.BaseUrl() + R"(gate/"]})");
        fs::copy_file(nginx.CaFile(), folder.Path() / "cacert.pem");
    }

    void Serve(const std::string& version, const Release& release) {
        fs::remove_all(server.Path() / "www/launcher");
        for (const ServedFile& file : release) server.Write("www/launcher/" + file.name, file.bytes);
        server.Write("www/launcher/launcher_version_map.txt", test::VersionMapText(version, release));
    }

    int Requests(const std::string& uri) const {
        int count = 0;
        for (const test::NginxRequest& request : nginx.AccessLog()) count += request.uri == uri ? 1 : 0;
        return count;
    }

    int GateRequests() const {
        int count = 0;
        for (const test::NginxRequest& request : nginx.AccessLog())
            count += request.uri.rfind("/gate/get/urls", 0) == 0 ? 1 : 0;
        return count;
    }

    // Starts the launcher and waits until `until` holds; the worker has asked the gate by then at least.
    pid_t StartUntil(const std::function<bool()>& until) {
        const int asked = GateRequests();
        pid_t pid = folder.Start();
        EXPECT_TRUE(WaitFor([&] { return GateRequests() > asked && until(); })) << "run " << ++runs_;
        return pid;
    }

    // Ends the launcher as a signal does and waits until a second stage it started has gone: it deletes its own
    // executable at its end.
    void EndAndWaitForTheSecondStage(pid_t pid) {
        kill(pid, SIGTERM);
        EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0);
        EXPECT_TRUE(WaitFor([&] {
            return test::ProcessesRunning(folder.Temp()).empty() &&
                   (!fs::exists(folder.Temp()) || Read(kSecondStageExe) == kNoSecondStage);
        }));
    }

    void Kill(pid_t pid) {
        kill(pid, SIGKILL);
        platform::WaitProcess(pid, test::WaitLimit());
    }

    std::string Read(const std::string& name) const { return test::TempDir::Read(folder.Path() / name); }
    bool Holds(const std::string& name, const std::string& bytes) const {
        return fs::is_regular_file(folder.Path() / name) && Read(name) == bytes;
    }
    bool MapIs(const std::string& version, const Release& release) const {
        return Read("launcher_version_map.txt") == test::VersionMapText(version, release);
    }

    // Every file the local map names is beside the launcher with the bytes it names, and nothing waits.
    void ExpectEveryMapFileInPlace(const Release& release) const {
        const std::string map = Read("launcher_version_map.txt");
        for (const ServedFile& file : release) {
            EXPECT_EQ(Md5Of(Read(file.name)), MapMd5(map, file.name)) << file.name;
        }
        EXPECT_FALSE(fs::exists(folder.Path() / "update/cef_update.txt")) << Read("update/cef_update.txt");
    }

    test::TempDir server;
    test::NginxServer nginx{server.Path() / "nginx", server.Path() / "www"};
    LauncherFolder folder;

private:
    int runs_ = 0;
};

// Run 1 is killed after its road, with a runtime file waiting; run 2's apply fails on a folder of the player's; run
// 3 applies cleanly. The waiting file is placed at an exit and the map names what is in place.
TEST_F(PendingLauncherFiles, AFailedApplyKeepsTheWaitingRuntimeFileListed) {
    const Release first = {{"cef/runtime.dat", "runtime of the first release"}, {"notes.txt", "one"}};
    Serve("1_0_1", first);
    Kill(StartUntil([&] { return MapIs("1_0_1", first) && fs::exists(folder.Path() / "update/cef_update.txt"); }));
    ASSERT_TRUE(Holds("update/cef/runtime.dat", first[0].bytes));

    fs::create_directories(folder.Path() / "blocked.txt");
    const Release second = {first[0], {"blocked.txt", "a folder stands here"}, {"notes.txt", "two"}};
    Serve("1_0_2", second);
    EndAndWaitForTheSecondStage(StartUntil([&] { return Holds("notes.txt", "two"); }));
    EXPECT_TRUE(MapIs("1_0_1", first)) << "a failed apply keeps the map";

    const Release third = {first[0], {"notes.txt", "three"}};
    Serve("1_0_3", third);
    EndAndWaitForTheSecondStage(StartUntil([&] { return MapIs("1_0_3", third); }));
    ExpectEveryMapFileInPlace(third);
}

// Run 1 is killed after its road, with a runtime file waiting; run 2 ends while a newer release's file of that
// name downloads over it; run 3 meets the first release again. After run 3's exit the runtime file beside the
// launcher is the one the map names.
TEST_F(PendingLauncherFiles, AWaitingRuntimeFileOverwrittenByANewerDownloadIsFetchedAgain) {
    const Release first = {{"cef/slow/runtime.dat", test::MakeBytes(2000, 1)}, {"notes.txt", "one"}};
    Serve("1_0_1", first);
    Kill(StartUntil([&] { return MapIs("1_0_1", first) && fs::exists(folder.Path() / "update/cef_update.txt"); }));

    const Release newer = {{"cef/slow/runtime.dat", test::MakeBytes(8 * 1024 * 1024, 2)}, {"notes.txt", "two"}};
    Serve("1_0_2", newer);
    EndAndWaitForTheSecondStage(
        StartUntil([&] { return fs::exists(folder.Path() / "update/cef/slow/runtime.dat.cfg"); }));

    Serve("1_0_1", first);
    EndAndWaitForTheSecondStage(StartUntil([&] {
        return Holds("update/cef/slow/runtime.dat", first[0].bytes) || Holds("cef/slow/runtime.dat", first[0].bytes);
    }));
    EXPECT_TRUE(MapIs("1_0_1", first));
    ExpectEveryMapFileInPlace(first);
}

// A pending list names a file that is not in update, and the launcher's files are up to date, so no road rewrites
// the list: no start or exit can ever apply that name, so none starts a second stage for it (a copy of launcher.exe
// as launcher_temp.exe is its first step) and the list goes.
TEST_F(PendingLauncherFiles, ANameWhoseCopyIsGoneStartsNoSecondStage) {
    const std::vector<std::pair<std::string, std::string>> rows = {{"font_update.txt", "LomaN.ttf"},
                                                                   {"cef_update.txt", "cef/gone.dat"}};
    const Release release = {{"notes.txt", "one"}};
    Serve("1_0_1", release);
    folder.Dir().Write("notes.txt", "one");
    folder.Dir().Write("launcher_version_map.txt", test::VersionMapText("1_0_1", release));
    for (const auto& [list, name] : rows) {
        SCOPED_TRACE(list);
        folder.Dir().Write("update/" + list, "[\"" + name + "\"]");
        for (int cycle = 1; cycle <= 3; ++cycle) {
            const pid_t pid = StartUntil([] { return true; });
            // Laid once the start has deleted what an ended stage left: an exit that starts one copies over it.
            folder.Dir().Write(kSecondStageExe, kNoSecondStage);
            EndAndWaitForTheSecondStage(pid);
            EXPECT_EQ(Read(kSecondStageExe), kNoSecondStage) << "cycle " << cycle;
            EXPECT_FALSE(fs::exists(folder.Path() / "update" / list)) << "cycle " << cycle;
        }
    }
}

// Run 1 is killed after its road with a runtime file or a font waiting in update; its copy there is lost before run
// 2, which meets the same release. The start judges the waiting file before any pass rewrites its list: run 2's road
// fetches it again, and its exit puts it in place.
TEST_F(PendingLauncherFiles, AWaitingFileWhoseCopyIsLostIsFetchedAgain) {
    const std::vector<std::pair<std::string, std::string>> rows = {{"cef/runtime.dat", "cef_update.txt"},
                                                                   {"LomaN.ttf", "font_update.txt"}};
    for (const auto& [name, list] : rows) {
        SCOPED_TRACE(name);
        const Release release = {{name, "the bytes of " + name}, {"notes.txt", "one " + name}};
        Serve("1_0_1", release);
        const fs::path listPath = folder.Path() / "update" / list;
        Kill(StartUntil([&] { return MapIs("1_0_1", release) && fs::exists(listPath); }));
        ASSERT_TRUE(fs::remove(folder.Path() / "update" / name));
        const std::string uri = "/launcher/" + name;
        ASSERT_EQ(Requests(uri), 1);

        // Its apply promotes the map it fetched.
        EndAndWaitForTheSecondStage(StartUntil(
            [&] { return Requests(uri) == 2 && !fs::exists(folder.Path() / "tmp_launcher_version_map.txt"); }));
        EXPECT_TRUE(Holds(name, release[0].bytes));
        EXPECT_FALSE(fs::exists(listPath)) << Read("update/" + list);
        EXPECT_EQ(Requests(uri), 2);
    }
}

// Whether the process holds the file open.
bool HoldsOpen(pid_t pid, const fs::path& file) {
    std::error_code error;
    for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        if (fs::read_symlink(it->path(), linkError) == file) return true;
    }
    return false;
}

// Long runtime files were left listed with their bytes beside the launcher. The player quits while the start checks
// the first of them: the launcher ends before the check reaches the last one.
TEST_F(PendingLauncherFiles, AQuitDuringTheCheckOfWaitingFilesEndsTheLauncherBeforeTheCheckDoes) {
    constexpr int kFiles = 6;
    constexpr int64_t kFileBytes = int64_t{192} << 20;
    // Sparse files of zeros: long to hash, nothing to store.
    const fs::path zeros = folder.Path() / "zeros.bin";
    { std::ofstream(zeros, std::ios::binary); }
    fs::resize_file(zeros, kFileBytes);
    std::string md5;
    int64_t size = 0;
    ASSERT_TRUE(FileMd5(zeros.string(), md5, size));
    Release release = {{"notes.txt", "one"}};
    Serve("1_0_1", release);
    std::string map = "{\n";
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("cef/part" + std::to_string(i) + ".bin");
        fs::create_directories((folder.Path() / names.back()).parent_path());
        fs::create_hard_link(zeros, folder.Path() / names.back());
        map += "\t\"" + names.back() + "\" : {\"md5\" : \"" + md5 + "\", \"size\" : " + std::to_string(kFileBytes) +
               "},\n";
    }
    map += "\t\"notes.txt\" : {\"md5\" : \"" + Md5Of("one") + "\", \"size\" : 3},\n";
    folder.Dir().Write("launcher_version_map.txt", map + "\t\"version\" : {\"md5\" : \"1_0_1\", \"size\" : 0}\n}\n");
    folder.Dir().Write("notes.txt", "one");
    fs::create_directories(folder.Path() / "update");
    ASSERT_TRUE(WriteJsonStringList((folder.Path() / "update/cef_update.txt").string(), names));

    const fs::path first = folder.Path() / names.front();
    const fs::path last = folder.Path() / names.back();
    const pid_t pid = folder.Start();
    ASSERT_TRUE(WaitFor([&] { return HoldsOpen(pid, first); }));
    kill(pid, SIGTERM);
    bool lastOpened = false;
    std::optional<int> code;
    EXPECT_TRUE(WaitFor([&] {
        lastOpened = lastOpened || HoldsOpen(pid, last);
        code = platform::WaitProcess(pid, std::chrono::milliseconds(0));
        return code.has_value();
    }));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(lastOpened) << "the check ran to its end before the quit";
}

}  // namespace
