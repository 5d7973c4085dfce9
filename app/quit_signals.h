#pragma once

#include <functional>
#include <thread>

// While it lives, SIGINT and SIGTERM call `quit` (once per signal) on a watcher thread of its own:
// the handler only writes a byte to a pipe, the watcher reads it and calls out. One at a time.
class QuitOnSignals {
public:
    explicit QuitOnSignals(std::function<void()> quit);
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    void Watch();

    std::function<void()> quit_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};
