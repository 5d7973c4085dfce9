#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A loopback server that accepts every connection and never answers: the peer that keeps a request waiting.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const;
    int Accepted() const { return accepted_.load(); }

private:
    void AcceptLoop();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex lock_;
    std::vector<int> connections_;
    std::thread thread_;
};

}  // namespace test
