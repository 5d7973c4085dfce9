#include "app/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// The handler writes the signal's number; Disarm and the end write these, which no signal has.
constexpr char kDisarmByte = 0;
constexpr char kEndByte = 127;

std::atomic<int> signalPipe{-1};
struct sigaction oldInt;
struct sigaction oldTerm;

// Only a byte written to the pipe: the watcher reads it and calls out.
void OnSignal(int signal) {
    int saved = errno;
    int fd = signalPipe.load();
    if (fd >= 0) {
        char byte = static_cast<char>(signal);
        [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit, std::chrono::milliseconds grace)
    : quit_(std::move(quit)), grace_(grace) {
    // Close-on-exec: no child ever inherits the pipe; the write end never blocks a handler.
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    signalPipe = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    watcher_ = std::thread([this] { Watch(); });
}

QuitOnSignals::~QuitOnSignals() {
    if (pipe_[0] < 0) return;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    signalPipe = -1;
    char byte = kEndByte;
    [[maybe_unused]] ssize_t written = write(pipe_[1], &byte, 1);
    watcher_.join();
    close(pipe_[0]);
    close(pipe_[1]);
}

void QuitOnSignals::Disarm() {
    if (pipe_[1] < 0) return;
    char byte = kDisarmByte;
    [[maybe_unused]] ssize_t written = write(pipe_[1], &byte, 1);
}

void QuitOnSignals::Watch() {
    using Clock = std::chrono::steady_clock;
    int firstSignal = 0;
    bool disarmed = false;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (firstSignal != 0 && !disarmed) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // `quit` only asks the UI thread to end its run, which a busy task holds up, and the desktop's session
            // end waits for no one. Ending here is safe: every file the launcher writes goes to a temporary and is
            // renamed, and the worker's state is rebuilt on the next start.
            if (left.count() <= 0) _exit(128 + firstSignal);
            timeout = static_cast<int>(left.count());
        }
        pollfd wait = {pipe_[0], POLLIN, 0};
        int ready = poll(&wait, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if (ready == 0) continue;
        char byte = kEndByte;
        ssize_t got = read(pipe_[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kEndByte) return;
        if (byte == kDisarmByte) {
            disarmed = true;
            continue;
        }
        // The exit under way has been asked to stop once already; whoever asks again (the player, the session's
        // end) gets it ended now, as a stuck exit would otherwise never end.
        if (disarmed) _exit(128 + byte);
        if (firstSignal == 0) {
            firstSignal = byte;
            deadline = Clock::now() + grace_;
        }
        quit_();
    }
}
