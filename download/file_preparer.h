#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Creates the (empty) files of the transfers next in line on a thread of its own; the engine's thread then opens a
// file that stands. Every call but the thread's own comes from the engine's thread.
class FilePreparer {
public:
    FilePreparer() = default;
    ~FilePreparer();
    FilePreparer(const FilePreparer&) = delete;
    FilePreparer& operator=(const FilePreparer&) = delete;

    // Creates the file and its folders soon, unless it stands by then.
    void Prepare(const std::string& path);
    // The engine takes the file over: once this returns, no creation of it is under way or will run.
    void Claim(const std::string& path);
    // Claim for every file.
    void DropAll();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::string> queue_;
    // Asked for and not claimed since: a queued path that is not here any more is passed over.
    std::set<std::string> wanted_;
    std::string underWay_;  // the file being created, or empty
    std::thread thread_;
    bool stopping_ = false;
};
