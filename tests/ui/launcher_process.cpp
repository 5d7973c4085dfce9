/*
 * Runs the demo's servers and a copy of the launcher as real processes for the UI tests.
 * PlainNginx writes an nginx configuration for one folder, starts nginx on a free loopback port
 * and checks with curl that it answers. DemoServers pairs two of these, the gate and the file
 * server, with an in-process telemetry server, and writes release folders, version maps and the
 * gate's JSON reply into their roots. LauncherProcess copies the built launcher into a temporary
 * folder, writes a setting.json that names the servers' addresses, and spawns it tied to the test
 * process. The gate's reply holds the file server's address, so it must be written again once that
 * server's port is known.
 */
#include "tests/ui/launcher_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include <json/json.h>

#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

// Parent folders are made first, so nested release names such as
// "VOSK_Data/Managed/Scripts/game.dll" can be written; a failed write is not reported.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

std::string BuiltLauncher() { return std::string(LAUNCHER_BINARY_DIR) + "/app/launcher.exe"; }
std::string BuiltGameStub() { return std::string(LAUNCHER_BINARY_DIR) + "/tools/game_stub/VOSK.exe"; }

PlainNginx::PlainNginx(fs::path folder, fs::path root) : folder_(std::move(folder)), root_(std::move(root)) {}

bool PlainNginx::WriteConfig() const {
    fs::create_directories(folder_ / "temp");
    const std::string dir = folder_.string();
    std::ofstream conf(folder_ / "nginx.conf");
    // One process, without workers: the death signal that ends it with the test process reaches all of it.
    conf << "user root;\ndaemon off;\nmaster_process off;\n"
         << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log;\n"
         << "events { worker_connections 64; }\nhttp {\n"
         << "  access_log " << dir << "/access.log;\n"
         << "  client_body_temp_path " << dir << "/temp/body;\n  proxy_temp_path " << dir << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/temp/fastcgi;\n  uwsgi_temp_path " << dir << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << dir << "/temp/scgi;\n  default_type application/octet-stream;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root_.string() << ";\n  }\n}\n";
    // False when the file could not be opened or written, which makes Start try another port.
    return static_cast<bool>(conf);
}

bool PlainNginx::Start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first attempt keeps a port already taken, so a restart after Stop listens where the
        // gate's reply already points; each later attempt takes a fresh free port.
        if (port_ == 0 || attempt > 0) port_ = test::FreeLoopbackPort();
        if (port_ <= 0 || !WriteConfig()) continue;
        if (!process_.Start({"/usr/sbin/nginx", "-c", (folder_ / "nginx.conf").string(), "-p", folder_.string() + "/",
                             "-e", (folder_ / "error.log").string()},
                            (folder_ / "nginx.out").string())) {
            continue;
        }
        // A server that could not take the port ends at once.
        bool listening =
            test::WaitFor([this] {
                // Done as soon as nginx has ended or curl gets the base address with exit code 0;
                // the check below then tells these two cases apart.
                return process_.Ended() || test::RunProgram({"/usr/bin/curl", "-s", "-o", "/dev/null", BaseUrl()}) == 0;
            }) &&
            !process_.Ended();
        if (listening) return true;
        // A server that did not answer in time is killed and reaped before the next port is tried,
        // so at most one nginx of this object runs.
        process_.Signal(SIGKILL);
        process_.Wait();
    }
    ADD_FAILURE() << "nginx did not start: " << test::TempDir::Read(folder_ / "error.log");
    return false;
}

void PlainNginx::Stop() {
    if (!process_.Running()) return;
    // SIGQUIT asks nginx to shut down gracefully; SIGKILL follows only when Wait reports -1.
    process_.Signal(SIGQUIT);
    if (process_.Wait() == -1) {
        process_.Signal(SIGKILL);
        process_.Wait();
    }
}

std::vector<std::string> PlainNginx::AccessLog() const {
    std::vector<std::string> lines;
    std::istringstream log(test::TempDir::Read(folder_ / "access.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::size_t open = line.find('"');
        // The request line lies between the first two quotes, and the status is the three
        // characters after the closing quote and a space. For example, `... "GET /game/readme.txt
        // HTTP/1.1" 200 21` gives "GET /game/readme.txt HTTP/1.1 200". Lines without two quotes
        // are skipped.
        std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) continue;
        std::string status = line.substr(close + 2, 3);
        lines.push_back(line.substr(open + 1, close - open - 1) + " " + status);
    }
    return lines;
}

DemoServers::DemoServers()
    : gateRoot_(dir_.Path() / "gate_www"),
      fileRoot_(dir_.Path() / "file_www"),
      gate_(dir_.Path() / "gate_nginx", gateRoot_),
      files_(dir_.Path() / "file_nginx", fileRoot_) {
    MachineFolder();
    fs::create_directories(gateRoot_ / "get");
    fs::create_directories(fileRoot_);
    // The telemetry server answers "{}" at "track", the path that TrackUrl names.
    telemetry_.AddFile("track", "{}");
}

DemoServers::~DemoServers() = default;

void DemoServers::WriteRelease(const std::string& folder, const std::string& mapName, const std::string& version,
                               const Release& files) const {
    // The folder is emptied first, so no files of an earlier release served from it remain; the
    // version map is written last, from the same files.
    fs::remove_all(fileRoot_ / folder);
    fs::create_directories(fileRoot_ / folder);
    for (const auto& [name, bytes] : files) WriteFile(fileRoot_ / folder / name, bytes);
    WriteFile(fileRoot_ / folder / mapName, VersionMapText(version, files));
}

void DemoServers::ServeGame(const std::string& version, const Release& files) {
    gameVersion_ = version;
    WriteRelease("game", "version_map.txt", version, files);
}

void DemoServers::ServeLauncher(const std::string& version, const Release& files) {
    WriteRelease("launcher", "launcher_version_map.txt", version, files);
}

void DemoServers::ServePreDownload(const std::string& version, const Release& files) {
    WriteRelease("predlc", "version_map.txt", version, files);
    // The flag is set before the reply is rewritten, so the new reply already names the predlc
    // folder.
    preDownload_ = true;
    WriteGateReply();
}

Release DemoServers::DemoGameRelease() const {
    return {{"VOSK.exe", test::TempDir::Read(BuiltGameStub())},
            {"VOSK_Data/Resources/unity_default_resources", test::MakeBytes(70000, 1)},
            {"VOSK_Data/Managed/Scripts/game.dll", test::MakeBytes(5000, 2)},
            {"VOSK_Data/level0.bin", test::MakeBytes(33 * 1024 * 1024 + 4321, 3)},
            {"readme.txt", "Varneth demo release\n"}};
}

std::string GateReplyText(const std::string& fileBase, bool forceLauncherUpdate, bool preDownload) {
    Json::Value others(Json::objectValue);
    others["DlcAddr"] = fileBase + "launcher/";
    if (forceLauncherUpdate) others["ForceUpdateLauncher"] = "1";
    if (preDownload) others["PreDlcAddr"].append(fileBase + "predlc/");
    Json::Value reply(Json::objectValue);
    reply["DlcAddr"].append(fileBase + "game/");
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    // "Others" holds the inner object as a JSON string, not as an object. With neither flag set,
    // the reply is {"DlcAddr":["<base>game/"],"Others":"{\"DlcAddr\":\"<base>launcher/\"}"}.
    reply["Others"] = Json::writeString(compact, others);
    return Json::writeString(compact, reply);
}

void DemoServers::WriteGateReply() const {
    // nginx reads the file from disk on each request, so the next fetch of get/urls sees the new
    // flags.
    WriteFile(gateRoot_ / "get" / "urls", GateReplyText(files_.BaseUrl(), forceLauncherUpdate_, preDownload_));
}

void DemoServers::ForceLauncherUpdate(bool forced) {
    forceLauncherUpdate_ = forced;
    WriteGateReply();
}

bool DemoServers::Start() {
    // The file server starts first because the gate's reply needs its port; if it fails, the gate
    // is not started. The reply is then rewritten over any version written earlier with port 0.
    if (!files_.Start() || !gate_.Start()) return false;
    WriteGateReply();
    return true;
}

std::string DemoServers::GateUrl() const { return gate_.BaseUrl(); }

std::string DemoServers::TrackUrl() const { return telemetry_.BaseUrl() + "track"; }

std::vector<std::string> DemoServers::TelemetryBodies() const {
    std::vector<std::string> bodies;
    for (const test::FaultRequest& request : telemetry_.Requests()) {
        if (request.method == "POST") bodies.push_back(request.body);
    }
    return bodies;
}

std::string ServiceSettings(const DemoServers& servers) {
    Json::Value settings(Json::objectValue);
    settings["GateURLs"].append(servers.GateUrl());
    settings["TrackURL"] = servers.TrackUrl();
    Json::StreamWriterBuilder writer;
    // Written with the default writer, which indents, unlike the compact gate reply.
    return Json::writeString(writer, settings);
}

LauncherProcess::LauncherProcess(const DemoServers& servers, const std::string& folderName)
    : folder_(folderName.empty() ? dir_.Path() : dir_.Path() / folderName) {
    MachineFolder();
    fs::create_directories(folder_);
    fs::copy_file(BuiltLauncher(), Exe());
    WriteFile(folder_ / "save/setting.json", ServiceSettings(servers));
    // Made by the install-folder dialog before a first install, as the demo makes it.
    fs::create_directories(GameFolder());
}

LauncherProcess::~LauncherProcess() {
    if (Running()) {
        kill(pid_, SIGTERM);
        if (!platform::WaitProcess(pid_, test::WaitLimit())) {
            kill(pid_, SIGKILL);
            platform::WaitProcess(pid_, test::WaitLimit());
        }
    }
    test::EndProcessesRunning(GameFolder() / "VOSK.exe");
}

pid_t LauncherProcess::Start(const std::vector<std::string>& args) {
    // Set with overwrite in this process's environment, so each Start points the variable at this
    // launcher's own record file.
    setenv("VOSK_STUB_RECORD", GameRecordFile().c_str(), 1);
    platform::SpawnOptions options;
    options.workingDir = "/";
    // The wrapped command's first word is the program to spawn; the caller's arguments follow
    // after the wrapper's.
    std::vector<std::string> argv = test::DyingWithThisProcess({Exe().string()});
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<pid_t> pid = platform::SpawnProcess(argv.front(), {argv.begin() + 1, argv.end()}, options);
    EXPECT_TRUE(pid.has_value());
    // A failed spawn leaves -1, so Wait returns nullopt and Running returns false.
    pid_ = pid.value_or(-1);
    return pid_;
}

std::optional<int> LauncherProcess::Wait() {
    if (pid_ <= 0) return std::nullopt;
    std::optional<int> code = platform::WaitProcess(pid_, test::WaitLimit());
    // pid_ is cleared only once the process has ended, so a Wait that timed out can be repeated
    // and the destructor still ends the process.
    if (code) pid_ = -1;
    return code;
}

bool LauncherProcess::Running() const { return pid_ > 0 && platform::ProcessAlive(pid_); }

std::string LauncherProcess::GameRecord() const { return test::TempDir::Read(GameRecordFile()); }

MainWindowEntry FindLauncherWindowEntry() {
    for (const platform::WindowInfo& info : platform::EnumerateWindows()) {
        auto found = info.properties.find("_VRN_LAUNCHER_");
        // A window counts only when its "_VRN_LAUNCHER_" property equals its own handle. The first
        // match wins, and when there is none both fields stay false.
        if (found != info.properties.end() && found->second == info.handle) return {true, info.visible};
    }
    return {};
}

}  // namespace uitest
