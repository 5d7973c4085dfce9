#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_directory.h"

namespace platform::detail {

// How a window of this process handles its messages.
struct WindowBinding {
    WindowHandler handler;
    TaskPoster poster;
    std::thread::id owner;
};
using BindingLookup = std::function<std::shared_ptr<const WindowBinding>(WindowHandle)>;

// One message on the wire: the sender writes it and, for a send, reads back the 8-byte result.
struct WireRequest {
    uint32_t magic;
    uint32_t flags;
    uint64_t window;
    uint64_t message;
    uint64_t wParam;
    uint64_t lParam;
};
static_assert(sizeof(WireRequest) == 40);
inline constexpr uint32_t kWireMagic = 0x314D574C;
inline constexpr uint32_t kWireFlagSend = 1;

// Delivers a request to a process's socket. A post gives 0 once written; a send gives the result,
// or nullopt when the peer closes without one or the time-out passes.
std::optional<uint64_t> SendRequest(const std::string& socketPath, const WireRequest& request,
                                    std::chrono::milliseconds timeout);

// The thread that accepts this process's incoming messages on "<folder>/<pid>-<start>.sock" and
// hands each to its window's poster (or runs it itself when the window has none).
class WindowReceiver {
public:
    static std::unique_ptr<WindowReceiver> Start(const std::string& folder, BindingLookup lookup);
    ~WindowReceiver();
    WindowReceiver(const WindowReceiver&) = delete;
    WindowReceiver& operator=(const WindowReceiver&) = delete;

    const std::string& Folder() const { return folder_; }
    const std::string& SocketName() const { return socketName_; }
    bool OnReceiverThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Pending {
        int fd;
        pid_t pid;
        std::chrono::steady_clock::time_point deadline;
        std::string bytes;
    };

    WindowReceiver() = default;
    void Run();
    void AcceptAll();
    // Reads what has arrived; true when the connection is finished with (dispatched or dropped).
    bool ReadPending(Pending& pending);
    void Dispatch(const WireRequest& request, pid_t sender, int fd);

    std::string folder_;
    std::string socketName_;
    BindingLookup lookup_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::vector<Pending> pending_;  // receiver thread only
    std::thread thread_;
};

}  // namespace platform::detail
