#include "download/file_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include "util/files.h"

namespace {

// Flushes under way together share the file system's journal commits and the disk's cache flushes: eight
// at once make a batch of small files durable in a fraction of the time that one after the other takes.
constexpr int kThreads = 8;

}  // namespace

FileFlusher::FileFlusher() = default;

FileFlusher::~FileFlusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

uint64_t FileFlusher::GenerationOf(const std::string& path) const {
    auto found = generations_.find(path);
    return found == generations_.end() ? 0 : found->second;
}

void FileFlusher::WriteBack(const std::string& path, int64_t from, int64_t to) { Enqueue(path, from, to, false); }

void FileFlusher::Flush(const std::string& path) { Enqueue(path, 0, 0, true); }

// The threads start with the first job.
void FileFlusher::Enqueue(const std::string& path, int64_t from, int64_t to, bool flush) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({path, from, to, flush, GenerationOf(path)});
    }
    if (threads_.empty()) {
        for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
    }
    wake_.notify_one();
}

void FileFlusher::Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    durable_.erase(path);
    generations_[path] = ++lastGeneration_;
}

void FileFlusher::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

bool FileFlusher::IsDurable(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return durable_.count(path) != 0;
}

void FileFlusher::Work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        const bool done = Run(job);
        lock.lock();
        --busy_;
        // A failed flush also undoes an earlier one's word: what was on the disk then may not be now.
        if (job.flush && !done) durable_.erase(job.path);
        if (done && job.flush && GenerationOf(job.path) == job.generation) durable_.insert(job.path);
        if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
}

bool FileFlusher::Run(const Job& job) const {
    const int fd = OpenForFlush(job.path);
    if (fd < 0) return false;
    bool done = true;
    if (job.flush) {
        done = ::fsync(fd) == 0;
    } else {
#ifdef __linux__
        ::sync_file_range(fd, job.from, job.to - job.from, SYNC_FILE_RANGE_WRITE);
#endif
    }
    return ::close(fd) == 0 && done;
}
