/*
 * Listens on a loopback port the kernel chooses and runs one thread that accepts connections and
 * keeps them open without reading, so clients wait for a reply that never comes. In trickle mode
 * each accepted connection gets a 206 status line, and every 200 ms one more header line goes to
 * all open connections. A mutex guards the connection list. The destructor sets an atomic flag,
 * joins the thread, then closes the listener and every connection.
 */
#include "tests/support/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace test {

SilentServer::SilentServer(bool trickleHeaders) : trickleHeaders_(trickleHeaders) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed port asks the kernel for a free one, and getsockname reads back which.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        // Throwing here means no thread was started.
        throw std::runtime_error("silent server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { AcceptLoop(); });
}

SilentServer::~SilentServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    std::lock_guard<std::mutex> hold(lock_);
    for (int connection : connections_) ::close(connection);
}

std::string SilentServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Polls in short steps so that the destructor's stop is seen.
void SilentServer::AcceptLoop() {
    // Starting at now sends the first header line on the first pass, when no connection exists
    // yet.
    auto nextLine = std::chrono::steady_clock::now();
    while (!stopping_) {
        if (trickleHeaders_ && std::chrono::steady_clock::now() >= nextLine) {
            SendToAll("X-Wait: 1\r\n");
            // Fixed steps: after a stall, the missed lines go out on the following passes, one per
            // pass.
            nextLine += std::chrono::milliseconds(200);
        }
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms limit bounds how long the destructor waits for the join.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const char* status = "HTTP/1.1 206 Partial Content\r\n";
        // The status line goes out at accept; header lines follow from the timed sends.
        if (trickleHeaders_) ::send(connection, status, std::strlen(status), MSG_NOSIGNAL);
        std::lock_guard<std::mutex> hold(lock_);
        connections_.push_back(connection);
        ++accepted_;
    }
}

// A peer that has gone fails the send and is left alone.
void SilentServer::SendToAll(const char* text) {
    std::lock_guard<std::mutex> hold(lock_);
    // MSG_DONTWAIT keeps a full send buffer from blocking the accept loop; MSG_NOSIGNAL keeps a
    // closed peer from raising SIGPIPE.
    for (int connection : connections_) ::send(connection, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace test
