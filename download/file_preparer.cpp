#include "download/file_preparer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "util/files.h"

namespace {

// Creating a file can cost the file system more than fetching a small one (a free inode to find, a folder entry to
// add), and the engine's thread would otherwise spend most of a batch of small files here. A failure is left to the
// engine's own open, which reports it.
void CreateFile(const std::string& path) {
    // Only ever created, never truncated or written: one prepared but never fetched is an empty file, which the
    // engine treats as a file to fetch again.
    int fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
    if (fd < 0 && errno == ENOENT) {
        const std::string parent = std::filesystem::path(path).parent_path().string();
        if (!parent.empty()) CreateDirectories(parent);
        fd = OpenRegularFile(path, O_WRONLY | O_CREAT);
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

FilePreparer::~FilePreparer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        wanted_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The thread starts with the first file. One keeps ahead of the transfers: creations in one folder take
// turns in the file system, so more threads would mostly wait for each other.
void FilePreparer::Prepare(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (!wanted_.insert(path).second) return;
        queue_.push_back(path);
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
    wake_.notify_one();
}

void FilePreparer::Claim(const std::string& path) {
    std::unique_lock lock(mutex_);
    wanted_.erase(path);
    finished_.wait(lock, [&] { return underWay_ != path; });
}

void FilePreparer::DropAll() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    wanted_.clear();
    finished_.wait(lock, [this] { return underWay_.empty(); });
}

void FilePreparer::Work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        if (wanted_.count(path) == 0) continue;
        underWay_ = path;
        lock.unlock();
        CreateFile(path);
        lock.lock();
        underWay_.clear();
        finished_.notify_all();
    }
}
