/*
 * Sends window messages between processes over Unix stream sockets and receives them for this
 * process. Start binds "<folder>/<socketName_>" with mode 0600 and starts a thread in Run, which
 * polls a wake pipe, the listening socket and every pending connection. AcceptAll admits only
 * peers with this effective uid or root, ReadPending gathers the 40-byte WireRequest, and Dispatch
 * looks up the window's binding and hands a task to its poster, or runs it on the receiver thread.
 * For a send, the connection lives on in a shared ReplyChannel until the handler answers or the
 * task is destroyed. The destructor sets stopping_ and writes to the pipe, so Run closes every
 * socket and unlinks the socket file.
 */
#include "platform/posix/window_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/window_entry.h"

namespace platform::detail {
namespace {

// Time a connection has to deliver its whole request; Run then closes it, so a peer that connects
// and stays silent cannot hold a pending slot.
constexpr auto kRequestReadLimit = std::chrono::seconds(5);

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The copy below includes the terminating NUL, so a path of exactly sizeof(sun_path)
    // characters would not fit and is refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already past gives 0 (poll returns at once), and the upper bound keeps the int
    // cast from overflowing; with 1500 ms left this yields 1500.
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 1000 * 1000));
}

// The receiving end of one send: closed when the handler has answered or its task is dropped, so a
// waiting sender never hangs on a message that will not run.
class ReplyChannel {
public:
    explicit ReplyChannel(int fd) : fd_(fd) {}
    ~ReplyChannel() { close(fd_); }
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;
    // MSG_NOSIGNAL turns a sender that has already gone into an ignored error instead of SIGPIPE.
    void Answer(uint64_t result) { send(fd_, &result, sizeof(result), MSG_NOSIGNAL); }

private:
    int fd_;
};

}  // namespace

std::optional<uint64_t> SendRequest(const std::string& socketPath, const WireRequest& request,
                                    std::chrono::milliseconds timeout) {
    sockaddr_un address;
    if (!MakeAddress(socketPath, address)) return std::nullopt;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Connecting and writing wait at most 2 s (a peer whose backlog is full).
    auto writeLimit = std::clamp<int64_t>(timeout.count(), 1, 2000);
    // Milliseconds to timeval, e.g. 1500 becomes 1 s and 500000 µs.
    timeval limit{static_cast<time_t>(writeLimit / 1000), static_cast<suseconds_t>((writeLimit % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));

    std::optional<uint64_t> result;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, &request, sizeof(request), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(request))) {
        // A post needs no reply: writing all 40 bytes counts as success and gives 0.
        if ((request.flags & kWireFlagSend) == 0) {
            result = 0;
        } else {
            uint64_t answer = 0;
            size_t received = 0;
            // A stream may hand over the 8 bytes in pieces; each poll waits only for the time left
            // to the one deadline, EINTR retries, and a time-out, error or end of stream leaves
            // the loop.
            while (received < sizeof(answer)) {
                pollfd wait{fd, POLLIN, 0};
                int ready = poll(&wait, 1, RemainingMs(deadline));
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) break;
                ssize_t n = recv(fd, reinterpret_cast<char*>(&answer) + received, sizeof(answer) - received, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                received += static_cast<size_t>(n);
            }
            // A partial answer counts as no answer.
            if (received == sizeof(answer)) result = answer;
        }
    }
    close(fd);
    return result;
}

std::unique_ptr<WindowReceiver> WindowReceiver::Start(const std::string& folder, BindingLookup lookup) {
    std::unique_ptr<WindowReceiver> receiver(new WindowReceiver);
    receiver->folder_ = folder;
    receiver->lookup_ = std::move(lookup);
    receiver->socketName_ = std::to_string(getpid()) + "-" + std::to_string(ProcessStartTime(getpid())) + ".sock";
    std::string path = folder + "/" + receiver->socketName_;
    sockaddr_un address;
    if (!MakeAddress(path, address)) return nullptr;

    int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) return nullptr;
    // Removes a leftover socket file at this path, which would otherwise make bind fail.
    unlink(path.c_str());
    int wake[2];
    // On any failure the listening socket is closed and the bound file removed, so no half-made
    // receiver is left behind.
    if (bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(listenFd, 64) != 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(listenFd);
        unlink(path.c_str());
        return nullptr;
    }
    receiver->listenFd_ = listenFd;
    receiver->wakeRead_ = wake[0];
    receiver->wakeWrite_ = wake[1];
    // The raw pointer stays valid because the destructor joins this thread before any member is
    // destroyed.
    receiver->thread_ = std::thread([raw = receiver.get()] { raw->Run(); });
    return receiver;
}

// Run closes listenFd_ and wakeRead_ itself; only the write end is left for after the join.
WindowReceiver::~WindowReceiver() {
    stopping_.store(true);
    char byte = 1;
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t written = write(wakeWrite_, &byte, 1);
    if (thread_.joinable()) thread_.join();
    close(wakeWrite_);
}

void WindowReceiver::Run() {
    while (!stopping_.load()) {
        std::vector<pollfd> fds;
        fds.push_back({wakeRead_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (const Pending& pending : pending_) fds.push_back({pending.fd, POLLIN, 0});
        // Slot 0 is the wake pipe, slot 1 the listening socket, slot i + 2 is pending_[i]; with
        // connections pending, poll wakes every 200 ms so their deadlines are checked even when
        // they stay silent.
        int ready = poll(fds.data(), fds.size(), pending_.empty() ? -1 : 200);
        // Any error other than EINTR ends the loop and goes to the cleanup below.
        if (ready < 0 && errno != EINTR) break;

        char drain[64];
        // The pipe is non-blocking; emptying it stops old wake bytes from making every later poll
        // return at once.
        while (read(wakeRead_, drain, sizeof(drain)) > 0) {
        }
        std::vector<Pending> still;
        auto now = std::chrono::steady_clock::now();
        // fds was built from pending_ before poll, and AcceptAll appends only after this loop, so
        // index i + 2 still matches pending_[i].
        for (size_t i = 0; i < pending_.size(); ++i) {
            Pending& pending = pending_[i];
            bool finished = (fds[i + 2].revents != 0) && ReadPending(pending);
            // An unfinished connection past its deadline is closed even if some bytes arrived this
            // round.
            if (!finished && now >= pending.deadline) {
                close(pending.fd);
                finished = true;
            }
            if (!finished) still.push_back(std::move(pending));
        }
        pending_ = std::move(still);
        // New connections are accepted after the rebuild, so they are first polled in the next
        // round.
        if (fds[1].revents & POLLIN) AcceptAll();
    }
    for (const Pending& pending : pending_) close(pending.fd);
    pending_.clear();
    close(listenFd_);
    close(wakeRead_);
    unlink((folder_ + "/" + socketName_).c_str());
}

// Loops until accept4 fails; the socket is non-blocking, so an empty backlog ends the loop instead
// of blocking the thread.
void WindowReceiver::AcceptAll() {
    while (true) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred peer{};
        socklen_t size = sizeof(peer);
        bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        // Only this user's processes (or the administrator) may send to this user's windows.
        if (!known || (peer.uid != geteuid() && peer.uid != 0)) {
            close(fd);
            continue;
        }
        // The pid from SO_PEERCRED becomes the message's senderPid.
        pending_.push_back({fd, peer.pid, std::chrono::steady_clock::now() + kRequestReadLimit, {}});
    }
}

bool WindowReceiver::ReadPending(Pending& pending) {
    char buffer[sizeof(WireRequest)];
    // Asks only for the bytes still missing: with 25 held it reads at most 15, never into a
    // following request.
    ssize_t n = recv(pending.fd, buffer, sizeof(WireRequest) - pending.bytes.size(), 0);
    // Nothing there yet: the connection stays pending.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    // End of stream or an error before a full request drops the connection.
    if (n <= 0) {
        close(pending.fd);
        return true;
    }
    pending.bytes.append(buffer, static_cast<size_t>(n));
    if (pending.bytes.size() < sizeof(WireRequest)) return false;
    WireRequest request;
    std::memcpy(&request, pending.bytes.data(), sizeof(request));
    // Dispatch now owns the descriptor and closes it, directly or through a ReplyChannel.
    Dispatch(request, pending.pid, pending.fd);
    return true;
}

void WindowReceiver::Dispatch(const WireRequest& request, pid_t sender, int fd) {
    // A wrong magic or an unknown window closes the connection, which a waiting sender sees as a
    // failed send.
    std::shared_ptr<const WindowBinding> binding = request.magic == kWireMagic ? lookup_(request.window) : nullptr;
    if (!binding) {
        close(fd);
        return;
    }
    bool expectsResult = (request.flags & kWireFlagSend) != 0;
    WindowMessage message{request.window, request.message, request.wParam, request.lParam, sender, expectsResult};
    std::function<void()> task;
    if (expectsResult) {
        // The task's copies share this channel, so the descriptor closes when the last copy is
        // destroyed, whether or not it ran.
        auto reply = std::make_shared<ReplyChannel>(fd);
        task = [lookup = lookup_, message, reply] {
            // The window is looked up again when the task runs; if it was unregistered meanwhile,
            // the message is dropped.
            if (auto current = lookup(message.window)) {
                // A handler that returns nullopt writes nothing; the sender then sees end of
                // stream once the channel closes.
                if (std::optional<uint64_t> result = current->handler(message)) reply->Answer(*result);
            }
        };
    } else {
        // The poster was already told of success once the request was written, so the connection
        // is closed before the task runs.
        close(fd);
        task = [lookup = lookup_, message] {
            if (auto current = lookup(message.window)) current->handler(message);
        };
    }
    if (binding->poster) {
        binding->poster(std::move(task));
    } else {
        // Without a poster, the handler runs on the receiver thread, and no other connection is
        // served until it returns.
        task();
    }
}

}  // namespace platform::detail
