/*
 * A watcher thread waits on the condition variable for met_ up to the limit. The destructor sets
 * met_ and joins, so only a timeout reaches _exit.
 */
#include "app/exit_deadline.h"

#include <unistd.h>

ExitDeadline::ExitDeadline(std::chrono::milliseconds limit, int code) {
    watcher_ = std::thread([this, limit, code] {
        std::unique_lock<std::mutex> hold(lock_);
        if (!changed_.wait_for(hold, limit, [this] { return met_; })) _exit(code);
    });
}

ExitDeadline::~ExitDeadline() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        met_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}
