#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace test {

// One line of the fixture's access log.
struct NginxRequest {
    std::string uri;
    std::string range;  // the Range header, "-" when absent
    int status = 0;
    int64_t bytesSent = 0;  // body bytes
    std::string protocol;   // "HTTP/2.0" or "HTTP/1.1"
};

// nginx in the foreground on a free loopback port, HTTPS with HTTP/2, serving root. Its certificate (made by
// openssl at Start), configuration, logs and temporary folders live in folder. Stopped with SIGQUIT.
class NginxServer {
public:
    NginxServer(std::filesystem::path folder, std::filesystem::path root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Extra directives placed inside the server block (call before Start).
    void SetExtraConfig(std::string text) { extra_ = std::move(text); }
    // Makes the certificate and starts the server; false (with the reason in error) when it did not come up.
    bool Start(std::string* error = nullptr);
    void Stop();

    // "https://127.0.0.1:PORT/"
    std::string BaseUrl() const;
    // The certificate to trust (PEM).
    std::string CaFile() const { return (folder_ / "cert.pem").string(); }
    int Port() const { return port_; }
    std::vector<NginxRequest> AccessLog() const;

private:
    bool MakeCertificate();
    bool WriteConfig() const;
    bool WaitUntilListening();

    std::filesystem::path folder_;
    std::filesystem::path root_;
    int port_ = 0;
    std::string extra_;
    ChildProcess process_;
};

}  // namespace test
