#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Hashes downloads on threads of its own, off the engine's thread: the engine tells it how far each file's
// bytes are final from its start, and the MD5 of that prefix grows behind the transfers, so a large file's
// digest is ready soon after its last byte instead of after one more pass over the whole file; a small file is
// final at once, read back from the cache. The threads start with the first file. Every call comes from the
// engine's thread.
class FileHasher {
public:
    FileHasher();
    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    // Starts a file of size bytes, nothing of it final yet; replaces an earlier one of that path.
    void Begin(const std::string& path, int64_t size);
    // The first `final` bytes of the file are written and stay as they are.
    void Extend(const std::string& path, int64_t final);
    void Drop(const std::string& path);
    void DropAll();
    bool Has(const std::string& path) const;
    // The whole file's MD5 (32 lowercase hex digits) once every byte is hashed, an empty text when the file
    // could not be read; nothing while bytes remain.
    std::optional<std::string> Result(const std::string& path) const;

private:
    struct Job;

    void Work();
    void HashSlice(Job& job, int64_t from, int64_t to);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};
