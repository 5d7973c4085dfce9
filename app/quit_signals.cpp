#include "app/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr char kSignalByte = 's';
constexpr char kStopByte = 'x';

std::atomic<int> signalPipe{-1};
struct sigaction oldInt;
struct sigaction oldTerm;

void OnSignal(int) {
    int saved = errno;
    int fd = signalPipe.load();
    if (fd >= 0) {
        char byte = kSignalByte;
        [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit) : quit_(std::move(quit)) {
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
    char byte = kStopByte;
    [[maybe_unused]] ssize_t written = write(pipe_[1], &byte, 1);
    watcher_.join();
    close(pipe_[0]);
    close(pipe_[1]);
}

void QuitOnSignals::Watch() {
    for (;;) {
        pollfd wait = {pipe_[0], POLLIN, 0};
        if (poll(&wait, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        char byte = 0;
        ssize_t got = read(pipe_[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kStopByte) return;
        quit_();
    }
}
