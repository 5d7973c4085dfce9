// The real launcher installs a game of many files from a gate reply that lists a file server that accepts
// connections and never answers before the sound one: the silent server is learned once, not by every file.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "tests/support/launcher_folder.h"
#include "tests/support/nginx_server.h"
#include "tests/support/silent_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"
#include "tests/update/road_fixture.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using Release = std::vector<std::pair<std::string, std::string>>;

TEST(SilentFileServer, AGameOfManyFilesIsInstalledWithoutAskingTheSilentServerForEachFile) {
    constexpr int kFiles = 20;
    TempDir server;
    SilentServer silent;
    NginxServer nginx(server.Path() / "nginx", server.Path() / "www");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    server.Write("www/gate/get/urls", R"({"DlcAddr": [")" + silent.BaseUrl() + R"(", ")" + nginx.BaseUrl() +
                                          R"(game/"], "Others": "{\"DlcAddr\": \")" + nginx.BaseUrl() +
                                          R"(launcher/\"}"})");
    server.Write("www/launcher/launcher_version_map.txt", VersionMapText("1_0_1", {}));
    Release release;
    for (int i = 0; i < kFiles; ++i) {
        release.emplace_back("data/part" + std::to_string(10 + i) + ".bin",
                             MakeBytes(100000, static_cast<uint32_t>(i)));
    }
    for (const auto& [name, bytes] : release) server.Write("www/game/" + name, bytes);
    server.Write("www/game/version_map.txt", VersionMapText("1_0_1", release));

    LauncherFolder launcher(nginx.BaseUrl() + "gate/");
    fs::copy_file(nginx.CaFile(), launcher.Path() / "cacert.pem");
    fs::create_directories(launcher.Path() / "update");
    const fs::path game = launcher.Path() / "game";
    fs::create_directories(game);
    launcher.Dir().Write("save/EnvConfig.json", "{\"gamePath\" : \"" + game.string() + "\"}");

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = launcher.Start();
    // Asked for the game's road until the launcher's own road has ended and the game's begins.
    ASSERT_TRUE(RepeatUntil([] { RunWindowMessage({"Launcher", "2026", "1", "0"}); },
                            [&] { return silent.Accepted() > 0; }));
    // Each silent attempt waits out the launcher's stall limit of a minute: the limit only catches a hang.
    const auto limit = started + 8 * WaitLimit();
    while (!fs::exists(game / "version_map.txt") && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    kill(pid, SIGTERM);
    EXPECT_EQ(platform::WaitProcess(pid, WaitLimit()), 0);
    int fetched = 0;
    for (const NginxRequest& request : nginx.AccessLog()) fetched += request.uri.rfind("/game/data/", 0) == 0;
    std::cout << "[counts] " << kFiles << " files installed in " << seconds << " s, " << silent.Accepted()
              << " connections to the silent server, " << fetched << " file requests to the sound one" << std::endl;
    for (const auto& [name, bytes] : release) EXPECT_TRUE(TempDir::Read(game / name) == bytes) << name;
    EXPECT_EQ(TempDir::Read(game / "version_map.txt"), VersionMapText("1_0_1", release));
    // The map's request and the first transfers meet the silent server; later files skip it.
    EXPECT_LE(silent.Accepted(), 8);
    EXPECT_EQ(fetched, kFiles);
}

}  // namespace
}  // namespace test
