#include "download/file_hasher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.h"
#include "util/md5.h"

namespace {

// A folder's check keeps one thread per core busy, up to four; downloads rarely need more than two.
int ThreadCount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)); }
constexpr int64_t kSliceBytes = 4 << 20;
constexpr int64_t kPieceBytes = 64 << 10;

}  // namespace

struct FileHasher::Job {
    std::string path;
    int64_t size = 0;
    int64_t final = 0;    // bytes from the start that may be hashed
    int64_t hashed = 0;   // bytes from the start already hashed
    bool busy = false;    // a thread works on the next slice
    bool failed = false;  // a read failed: the digest is unknown
    Md5Context md5;
    std::string digest;  // set when done
    bool done = false;
};

FileHasher::FileHasher() = default;

FileHasher::~FileHasher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void FileHasher::Begin(const std::string& path, int64_t size) {
    auto job = std::make_shared<Job>();
    job->path = path;
    job->size = size;
    {
        std::lock_guard lock(mutex_);
        jobs_[path] = std::move(job);
    }
    if (threads_.empty()) {
        for (int i = 0, count = ThreadCount(); i < count; ++i) threads_.emplace_back([this] { Work(); });
    }
}

void FileHasher::Extend(const std::string& path, int64_t final) {
    {
        std::lock_guard lock(mutex_);
        auto found = jobs_.find(path);
        if (found == jobs_.end() || final <= found->second->final) return;
        found->second->final = std::min(final, found->second->size);
    }
    wake_.notify_one();
}

void FileHasher::Drop(const std::string& path) {
    std::lock_guard lock(mutex_);
    jobs_.erase(path);
}

void FileHasher::DropAll() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

bool FileHasher::Has(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return jobs_.count(path) != 0;
}

std::optional<std::string> FileHasher::Result(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(path);
    if (found == jobs_.end()) return std::string();
    const Job& job = *found->second;
    if (job.failed) return std::string();
    if (!job.done) return std::nullopt;
    return job.digest;
}

void FileHasher::Work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::shared_ptr<Job> next;
        // The most bytes ready first: a long file taken up last would be hashed alone while the others wait.
        for (auto& [path, job] : jobs_) {
            if (!job->busy && !job->done && !job->failed && job->final > job->hashed &&
                (!next || job->final - job->hashed > next->final - next->hashed)) {
                next = job;
            }
        }
        if (!next) {
            wake_.wait(lock);
            continue;
        }
        next->busy = true;
        const int64_t from = next->hashed;
        const int64_t to = std::min(next->final, from + kSliceBytes);
        lock.unlock();
        // A dropped job is still held here; its result is simply never asked for.
        HashSlice(*next, from, to);
        lock.lock();
        next->busy = false;
    }
}

// Reads and hashes without the lock: only the thread that marked the job busy touches its digest state. The
// slice is read in pieces that stay in the core's cache, each hashed as it comes: one large read into a large
// buffer costs the kernel three times as much as the whole digest's rest. A failed read fails the job for good,
// so a digest state that took part of a slice is never used.
void FileHasher::HashSlice(Job& job, int64_t from, int64_t to) {
    thread_local std::vector<char> buffer(static_cast<size_t>(kPieceBytes));
    const int64_t want = to - from;
    int64_t got = 0;
    const int fd = OpenRegularFile(job.path, O_RDONLY);
    while (fd >= 0 && got < want) {
        const size_t piece = static_cast<size_t>(std::min(kPieceBytes, want - got));
        const ssize_t n = ::pread(fd, buffer.data(), piece, from + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        job.md5.Update(buffer.data(), static_cast<uint64_t>(n));
        got += n;
    }
    const bool read = got == want;
    if (fd >= 0) ::close(fd);
    const bool complete = read && to >= job.size;
    if (complete) job.md5.Finalize();
    std::lock_guard lock(mutex_);
    job.failed = !read;
    job.hashed = read ? to : from;
    if (!complete) return;
    job.digest = job.md5.HexDigest();
    job.done = true;
}
