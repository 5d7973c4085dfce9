#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Makes finished downloads durable on threads of its own while later files still arrive, so the flush that
// must come before a version map names them is mostly done by the time the last byte is in. A finished part
// of a large file has its write-back started early; a finished file is flushed whole (data and attributes).
// A file counts as durable once its flush has succeeded and nothing has written or removed it since, nor has a
// later flush of it failed. Every
// call but the threads' own comes from the engine's thread.
class FileFlusher {
public:
    FileFlusher();
    ~FileFlusher();
    FileFlusher(const FileFlusher&) = delete;
    FileFlusher& operator=(const FileFlusher&) = delete;

    // Starts writing bytes [from, to) of the file to the disk, without waiting for them.
    void WriteBack(const std::string& path, int64_t from, int64_t to);
    // Flushes the file as it stands now.
    void Flush(const std::string& path);
    // The file is about to be written or removed: it is no longer durable, whatever a flush queued or under
    // way for it finds.
    void Forget(const std::string& path);
    // Waits until every queued job has been done.
    void WaitIdle();
    bool IsDurable(const std::string& path) const;

private:
    struct Job {
        std::string path;
        int64_t from = 0;
        int64_t to = 0;
        bool flush = false;
        uint64_t generation = 0;
    };

    void Enqueue(const std::string& path, int64_t from, int64_t to, bool flush);
    void Work();
    bool Run(const Job& job) const;
    uint64_t GenerationOf(const std::string& path) const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    int busy_ = 0;
    // Bumped for a path by Forget, so a flush queued before cannot mark the file durable.
    std::map<std::string, uint64_t> generations_;
    uint64_t lastGeneration_ = 0;
    std::set<std::string> durable_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};
