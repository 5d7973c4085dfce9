#pragma once

#include <chrono>
#include <functional>
#include <thread>

// While it lives, SIGINT and SIGTERM call `quit` (once per signal) on a watcher thread of its own:
// the handler only writes a byte to a pipe, the watcher reads it and calls out. One at a time.
// `quit` only asks the UI thread to end its run, which it cannot do while a task keeps it busy; a
// stop asked for must still come within a few seconds (the desktop's session end waits for no one),
// so when the object still lives `grace` after the first signal and was not disarmed, the watcher ends
// the process with _exit(128 + the signal's number). That is safe: every file the launcher writes is
// written to a temporary and renamed, and the worker's state is rebuilt on the next start.
class QuitOnSignals {
public:
    static constexpr std::chrono::milliseconds kDefaultGrace{5000};

    explicit QuitOnSignals(std::function<void()> quit, std::chrono::milliseconds grace = kDefaultGrace);
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // The UI thread has left its loop: the exit under way runs to its end, and later signals are ignored.
    void Disarm();

private:
    void Watch();

    std::function<void()> quit_;
    std::chrono::milliseconds grace_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};
