#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fault_server.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/version_map_text.h"
#include "tests/support/window_message_tool.h"

namespace uitest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Relative name to bytes: one release of the game or of the launcher.
using Release = std::map<std::string, std::string>;

std::string BuiltLauncher();
std::string BuiltGameStub();

// The flat version map of a release, as the file servers serve it.
using test::VersionMapText;
// The gate's reply naming the game's and the launcher's release folders under a file server's base address.
// With forceLauncherUpdate the reply asks for a forced launcher update; with preDownload it names the
// pre-download's folder too.
std::string GateReplyText(const std::string& fileBase, bool forceLauncherUpdate = false, bool preDownload = false);

// nginx on a free loopback port serving a folder over plain HTTP, as the demo runs it; its configuration,
// logs and temporary folders in `folder`. It can be stopped and started again on the same port.
class PlainNginx {
public:
    PlainNginx(fs::path folder, fs::path root);
    ~PlainNginx() { Stop(); }
    PlainNginx(const PlainNginx&) = delete;
    PlainNginx& operator=(const PlainNginx&) = delete;

    bool Start();
    void Stop();
    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The request lines of the access log ("GET /game/readme.txt HTTP/1.1 200").
    std::vector<std::string> AccessLog() const;

private:
    bool WriteConfig() const;

    fs::path folder_;
    fs::path root_;
    int port_ = 0;
    test::ChildProcess process_;
};

// The demo's servers on loopback: one nginx is the gate, another the file server with the game's and the
// launcher's releases; telemetry posts go to an in-process server that records them.
class DemoServers {
public:
    DemoServers();
    ~DemoServers();
    DemoServers(const DemoServers&) = delete;
    DemoServers& operator=(const DemoServers&) = delete;

    // Serve before or after Start; the release's files, its version map and the gate's reply.
    void ServeGame(const std::string& version, const Release& files);
    void ServeLauncher(const std::string& version, const Release& files);
    const std::string& ServedGameVersion() const { return gameVersion_; }
    // The next game release offered as a pre-download; the gate's reply names it from now on.
    void ServePreDownload(const std::string& version, const Release& files);
    // The game release the demo serves: the stand-in game client, nested data and a file of two chunks.
    Release DemoGameRelease() const;

    bool Start();
    // From now on the gate's reply asks for a forced launcher update, or no longer does.
    void ForceLauncherUpdate(bool forced);
    // The file server stops, and starts again on its port.
    void StopFileServer() { files_.Stop(); }
    bool RestartFileServer() { return files_.Start(); }

    std::string GateUrl() const;
    std::string TrackUrl() const;
    std::vector<std::string> FileRequests() const { return files_.AccessLog(); }
    // The telemetry bodies received so far.
    std::vector<std::string> TelemetryBodies() const;

private:
    void WriteGateReply() const;
    void WriteRelease(const std::string& folder, const std::string& mapName, const std::string& version,
                      const Release& files) const;

    test::TempDir dir_;
    bool forceLauncherUpdate_ = false;
    bool preDownload_ = false;
    std::string gameVersion_;
    fs::path gateRoot_;
    fs::path fileRoot_;
    PlainNginx gate_;
    PlainNginx files_;
    test::FaultServer telemetry_;
};

// Service settings (setting.json) that point the launcher at the servers.
std::string ServiceSettings(const DemoServers& servers);

// A copy of the built launcher in a folder of its own, set up against the servers, started as a player
// starts it: offscreen, in the test's machine folder.
class LauncherProcess {
public:
    // The launcher folder is the name inside a temporary folder, or the temporary folder itself.
    explicit LauncherProcess(const DemoServers& servers, const std::string& folderName = "");
    ~LauncherProcess();  // ends the launcher and every game stand-in started from its game folder
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    pid_t Start(const std::vector<std::string>& args = {});
    // The exit code, or nullopt when it did not end in time.
    std::optional<int> Wait();
    bool Running() const;
    pid_t Pid() const { return pid_; }

    const fs::path& Folder() const { return folder_; }
    fs::path GameFolder() const { return folder_ / "Varneth Game"; }
    fs::path Exe() const { return folder_ / "launcher.exe"; }
    // The game stand-in's record of its start and every message it received.
    std::string GameRecord() const;
    fs::path GameRecordFile() const { return records_.Path() / "game_record.txt"; }

private:
    test::TempDir dir_;
    fs::path folder_;
    test::TempDir records_;
    pid_t pid_ = -1;
};

// The launcher's main window as other processes see it in the window directory.
struct MainWindowEntry {
    bool listed = false;
    bool visible = false;
};
MainWindowEntry FindLauncherWindowEntry();

}  // namespace uitest
