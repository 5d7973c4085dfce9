#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the process with _exit(code) unless it is destroyed within `limit` of its making: a step of the exit that
// waits on another thread cannot hold the process for good when that thread never answers.
class ExitDeadline {
public:
    ExitDeadline(std::chrono::milliseconds limit, int code);
    ~ExitDeadline();
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool met_ = false;
    std::thread watcher_;
};
