#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A loopback server that accepts every connection and never answers: the peer that keeps a request waiting.
// With `trickleHeaders` it answers each with a status line and then one header line every 200 ms, never ending
// the headers: the peer that keeps a transfer alive without a byte of its body.
class SilentServer {
public:
    explicit SilentServer(bool trickleHeaders = false);
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const;
    int Accepted() const { return accepted_.load(); }

private:
    void AcceptLoop();
    void SendToAll(const char* text);

    int listener_ = -1;
    int port_ = 0;
    bool trickleHeaders_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex lock_;
    std::vector<int> connections_;
    std::thread thread_;
};

}  // namespace test
