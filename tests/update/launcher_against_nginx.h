/*
 * Fixture that runs nginx from a temporary folder next to a launcher folder. SetUp writes the gate
 * reply, whose "DlcAddr" points at game/ and whose "Others" text points at launcher/, and an empty
 * launcher map of version 1_0_1. It then makes a launcher folder aimed at the gate, with nginx's
 * CA file as cacert.pem and an update folder. Tests publish a release with ServeGame, count
 * fetches with Requests and end the launcher with Quit.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "tests/support/launcher_folder.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/update/road_fixture.h"

namespace test {

// nginx serving the gate, an empty launcher release and the game's release; the real launcher's folder beside it.
class LauncherAgainstNginx : public ::testing::Test {
protected:
    using Release = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override {
        nginx = std::make_unique<NginxServer>(server.Path() / "nginx", server.Path() / "www");
        std::string error;
        ASSERT_TRUE(nginx->Start(&error)) << error;
        // "Others" is JSON text held in a JSON string, hence the escaped quotes.
        server.Write("www/gate/get/urls", R"({"DlcAddr": [")" + nginx->BaseUrl() +
                                              R"(game/"], "Others": "{\"DlcAddr\": \")" + nginx->BaseUrl() +
                                              R"(launcher/\"}"})");
        server.Write("www/launcher/launcher_version_map.txt", VersionMapText("1_0_1", {}));
        launcher = std::make_unique<LauncherFolder>(nginx->BaseUrl() + "gate/");
        std::filesystem::copy_file(nginx->CaFile(), launcher->Path() / "cacert.pem");
        std::filesystem::create_directories(launcher->Path() / "update");
    }

    void ServeGame(const std::string& version, const Release& files) {
        for (const auto& [name, bytes] : files) server.Write("www/game/" + name, bytes);
        // The map is written after the files it lists.
        server.Write("www/game/version_map.txt", VersionMapText(version, files));
    }
    // Counts access-log entries whose URI matches exactly, for example "/game/version_map.txt".
    int Requests(const std::string& uri) const {
        const std::vector<NginxRequest> log = nginx->AccessLog();
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const NginxRequest& r) { return r.uri == uri; }));
    }
    // A termination ends the launcher with exit code 0, whatever its worker was doing; one that does not end is
    // not left running.
    static void Quit(pid_t pid) {
        kill(pid, SIGTERM);
        const std::optional<int> code = platform::WaitProcess(pid, WaitLimit());
        EXPECT_EQ(code, 0) << "the launcher did not end";
        // SIGKILL is sent only when no exit code came within the wait limit.
        if (!code) {
            kill(pid, SIGKILL);
            platform::WaitProcess(pid, WaitLimit());
        }
    }

    TempDir server;
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<LauncherFolder> launcher;
};

}  // namespace test
