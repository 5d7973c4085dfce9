/*
 * Runs the launcher's self-update end to end against nginx while strace logs fsync and rename
 * calls. The test serves three files and a version map, then points the gate and the settings at
 * the server. It waits for the map to appear, stops the launcher, and checks that each listed file
 * was flushed exactly once before the map's rename.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/app/app_test_util.h"
#include "tests/support/nginx_server.h"
#include "tests/support/version_map_text.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using apptest::LauncherFolder;
using apptest::WaitFor;
namespace fs = std::filesystem;

struct ServedFile {
    std::string name;
    std::string bytes;
};

// Splits the trace file into lines, one per recorded call.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The launcher's own update against nginx under strace: each file that the new map lists is flushed to disk
// exactly once, and before the map is renamed into place, so a crash never leaves a map naming lost data.
TEST(LauncherUpdateDurability, EachListedFileIsFlushedOnceBeforeTheMapIsPromoted) {
    LauncherFolder folder;
    test::TempDir server;
    // One large file, one small file, and one under "cef", which stays in update/ instead of the
    // launcher folder.
    const std::vector<ServedFile> files = {
        {"data/levels/one.bin", std::string(300000, 'a') + "end"},
        {"notes.txt", "release notes"},
        {"cef/runtime.dat", "stays in update for the second stage"},
    };
    for (const ServedFile& file : files) server.Write("www/launcher/" + file.name, file.bytes);
    server.Write("www/launcher/launcher_version_map.txt", test::VersionMapText("1_0_1", files));
    test::NginxServer nginx{server.Path() / "nginx", server.Path() / "www"};
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    // The gate's answer points DlcAddr at the served launcher folder, also inside the nested JSON
    // text of "Others".
    server.Write("www/gate/get/urls", R"({"DlcAddr": [")" + nginx.BaseUrl() +
                                          R"(launcher/"], "Others": "{\"DlcAddr\": \")" + nginx.BaseUrl() +
                                          R"(launcher/\"}"})");
    folder.Dir().Write("save/setting.json", R"({"GateURLs": [")" + nginx.BaseUrl() + R"(gate/"]})");
    // Put beside the launcher as cacert.pem so it can connect to the nginx server.
    fs::copy_file(nginx.CaFile(), folder.Path() / "cacert.pem");

    const std::string trace = server / "trace.txt";
    platform::SpawnOptions options;
    options.workingDir = "/";
    options.makeExecutable = false;
    // -f follows the launcher's threads and children, -y prints each descriptor's path in angle
    // brackets (matched below), and -o writes the trace to a file instead of stderr.
    std::optional<pid_t> strace = platform::SpawnProcess(
        "/usr/bin/strace",
        {"-f", "-qq", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace, folder.Exe()},
        options);
    ASSERT_TRUE(strace.has_value());
    const fs::path map = folder.Path() / "launcher_version_map.txt";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(map); })) << "the map was never promoted";
    const fs::path root = fs::canonical(folder.Path());
    // Runtime files wait in update for the second stage, which takes them once this launcher has ended.
    auto placedPath = [&](const std::string& name) {
        return name.rfind("cef", 0) == 0 ? root / "update" / name : root / name;
    };
    for (const ServedFile& file : files) EXPECT_EQ(test::TempDir::Read(placedPath(file.name)), file.bytes);
    const std::vector<std::string> lines = Lines(test::TempDir::Read(trace));
    ASSERT_FALSE(lines.empty());
    // With -f and -o, each line starts with the pid of the traced process, so the first line gives
    // the launcher's pid; once the launcher is ended, strace should exit with 0.
    kill(std::stoi(lines.front()), SIGTERM);
    EXPECT_EQ(platform::WaitProcess(*strace, test::WaitLimit()), 0);

    size_t promoted = lines.size();
    // Finds the first rename into "./launcher_version_map.txt"; if there is none, promoted stays
    // at lines.size().
    for (size_t i = 0; i < lines.size() && promoted == lines.size(); ++i) {
        if (lines[i].find("rename(") != std::string::npos &&
            lines[i].find("\"./launcher_version_map.txt\")") != std::string::npos) {
            promoted = i;
        }
    }
    ASSERT_LT(promoted, lines.size()) << "no rename of the map in the trace";
    // A file may be flushed where it was downloaded, before the rename that places it keeps its data.
    for (const ServedFile& file : files) {
        const std::string placed = "<" + placedPath(file.name).string() + ">";
        const std::string fetched = "<" + (root / "update" / file.name).string() + ">";
        size_t before = 0;
        size_t after = 0;
        // Counts the fsyncs that name the file at its download path under update/ or at its final
        // path.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find("fsync(") == std::string::npos ||
                (lines[i].find(placed) == std::string::npos && lines[i].find(fetched) == std::string::npos)) {
                continue;
            }
            ++(i < promoted ? before : after);
        }
        EXPECT_EQ(before, 1u) << file.name;
        EXPECT_EQ(after, 0u) << file.name;
    }
}

}  // namespace
