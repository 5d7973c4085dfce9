/*
 * Runs nginx as a child process for HTTPS tests. Start makes a self-signed certificate with
 * openssl once per folder, then picks a free loopback port, writes a configuration for it and
 * launches nginx. If the server does not come up it tries again, up to five times. CanConnect
 * probes the port until the server listens or exits. Stop asks for a graceful quit and kills the
 * server if that fails, and AccessLog parses the tab-separated log format that the configuration
 * defines.
 */
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/wait.h"

namespace test {

namespace {

bool CanConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

// A file that cannot be opened yields an empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

NginxServer::NginxServer(std::filesystem::path folder, std::filesystem::path root)
    : folder_(std::move(folder)), root_(std::move(root)) {}

NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

bool NginxServer::MakeCertificate() {
    // A certificate already in the folder is reused across Starts, together with its key.pem.
    if (std::filesystem::exists(CaFile())) return true;
    const std::string key = (folder_ / "key.pem").string();
    return RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", key, "-out", CaFile(), "-days", "2", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                      (folder_ / "openssl.log").string()) == 0;
}

// Needs port_ set first; extra_ lands inside the server block, after the root location.
bool NginxServer::WriteConfig() const {
    const std::string dir = folder_.string();
    std::filesystem::create_directories(folder_ / "temp");
    std::ofstream conf(folder_ / "nginx.conf", std::ios::trunc);
    // One process, without workers: the death signal that ends the server with the test process reaches all
    // of it (a worker outlives a killed master).
    conf << "user root;\n"
            "master_process off;\n"
            "daemon off;\n"
            "pid "
         << dir
         << "/nginx.pid;\n"
            "error_log "
         << dir
         << "/error.log warn;\n"
            "events { worker_connections 1024; }\n"
            "http {\n"
            "  log_format fixture '$request_uri\\t$http_range\\t$status\\t$body_bytes_sent\\t$server_protocol';\n"
            "  access_log "
         << dir
         << "/access.log fixture;\n"
            "  client_body_temp_path "
         << dir
         << "/temp/body;\n"
            "  proxy_temp_path "
         << dir
         << "/temp/proxy;\n"
            "  fastcgi_temp_path "
         << dir
         << "/temp/fastcgi;\n"
            "  uwsgi_temp_path "
         << dir
         << "/temp/uwsgi;\n"
            "  scgi_temp_path "
         << dir
         << "/temp/scgi;\n"
            "  default_type application/octet-stream;\n"
            "  sendfile on;\n"
            "  keepalive_requests 100000;\n"
            "  server {\n"
            "    listen 127.0.0.1:"
         << port_
         << " ssl http2;\n"
            "    ssl_certificate "
         << dir
         << "/cert.pem;\n"
            "    ssl_certificate_key "
         << dir
         << "/key.pem;\n"
            "    root "
         << root_.string()
         << ";\n"
            "    location / { }\n"
         << extra_
         << "\n"
            "  }\n"
            "}\n";
    // True when the file opened and took every insertion; it is flushed as conf closes on return.
    return static_cast<bool>(conf);
}

// True only when the port accepted a connection while the process was still running; if WaitFor
// stopped because the process ended, the result is false.
bool NginxServer::WaitUntilListening() {
    // A server that could not take the port ends at once.
    return WaitFor([this] { return process_.Ended() || CanConnect(port_); }) && !process_.Ended();
}

bool NginxServer::Start(std::string* error) {
    std::filesystem::create_directories(folder_);
    if (!MakeCertificate()) {
        if (error) *error = "openssl failed: " + ReadAll(folder_ / "openssl.log");
        return false;
    }
    // Five tries, because the port FreeLoopbackPort picked can be taken before nginx binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        // A port or configuration failure uses up a try without launching anything.
        if (port_ <= 0 || !WriteConfig()) continue;
        const std::string conf = (folder_ / "nginx.conf").string();
        if (!process_.Start(
                {"/usr/sbin/nginx", "-c", conf, "-p", folder_.string() + "/", "-e", (folder_ / "error.log").string()},
                (folder_ / "nginx.out").string())) {
            continue;
        }
        if (WaitUntilListening()) return true;
        // Killed and reaped before the next try, so it does not hold files or ports.
        process_.Signal(SIGKILL);
        process_.Wait();
    }
    // Reached only after all five tries; both logs go into the reason.
    if (error) *error = "nginx did not start: " + ReadAll(folder_ / "error.log") + ReadAll(folder_ / "nginx.out");
    return false;
}

void NginxServer::Stop() {
    // Does nothing when no server runs, so the destructor is harmless after a failed Start or an
    // earlier Stop.
    if (!process_.Running()) return;
    // SIGQUIT lets nginx finish open requests; a Wait result of -1 escalates to SIGKILL.
    process_.Signal(SIGQUIT);
    if (process_.Wait() == -1) {
        process_.Signal(SIGKILL);
        process_.Wait();
    }
}

std::vector<NginxRequest> NginxServer::AccessLog() const {
    std::vector<NginxRequest> entries;
    std::istringstream lines(ReadAll(folder_ / "access.log"));
    std::string line;
    // Fields follow the log format in the configuration: uri, Range, status, body bytes, protocol.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        NginxRequest entry;
        std::string status;
        std::string bytes;
        if (!std::getline(fields, entry.uri, '\t') || !std::getline(fields, entry.range, '\t') ||
            !std::getline(fields, status, '\t') || !std::getline(fields, bytes, '\t')) {
            // Lines with fewer than four tab-ended fields are skipped.
            continue;
        }
        // The protocol is the rest of the line and may be empty.
        std::getline(fields, entry.protocol);
        // A field that is not a number reads as 0.
        entry.status = std::atoi(status.c_str());
        entry.bytesSent = std::atoll(bytes.c_str());
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace test
