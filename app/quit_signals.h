#pragma once

#include <chrono>
#include <functional>
#include <thread>

// While it lives, SIGINT and SIGTERM call `quit` (once per signal) on a watcher thread of its own, one at a time;
// when it still lives `grace` after the first signal and was not disarmed, the process ends with _exit(128 + the
// signal's number). Once disarmed, the next signal ends it so at once.
class QuitOnSignals {
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{5000};

    explicit QuitOnSignals(std::function<void()> quit, std::chrono::milliseconds grace = kDefaultGrace);
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // The UI thread has left its loop: the exit under way runs past the grace to its end, unless another signal
    // comes.
    void Disarm();

private:
    void Watch();

    std::function<void()> quit_;
    std::chrono::milliseconds grace_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};
