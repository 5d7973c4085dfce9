#include "download/chunk_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Received bytes gather in buffers of this size, so the writes are large whatever the reads were.
constexpr size_t kBufferBytes = 1 << 20;
// The bytes that may wait for the writer; a faster receiver waits for it beyond this.
constexpr size_t kMaxQueuedBytes = 8 << 20;
// Written bytes have their write-back started in steps of this size.
constexpr int64_t kWriteBackBytes = 8 << 20;
// Emptied buffers kept for the next bytes; the rest are freed, so an idle engine holds little.
constexpr size_t kSpareBuffers = 4;

}  // namespace

ChunkWriter::~ChunkWriter() {
    DrainAll();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<WriteStream> ChunkWriter::Open(int fd, int64_t from) {
    auto stream = std::make_shared<WriteStream>();
    stream->fd = fd;
    stream->written = from;
    stream->writeBackFrom = from;
    return stream;
}

std::vector<char> ChunkWriter::TakeBuffer() {
    if (spare_.empty()) {
        std::vector<char> buffer;
        buffer.reserve(kBufferBytes);
        return buffer;
    }
    std::vector<char> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

// The thread starts with the first write.
bool ChunkWriter::Write(const std::shared_ptr<WriteStream>& stream, int64_t offset, const char* data, size_t n) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
    while (n > 0) {
        progress_.wait(lock, [&] { return queuedBytes_ < kMaxQueuedBytes || stream->error != 0; });
        if (stream->error != 0) return false;
        // A queued job is never the one being written: the writer takes a job off the queue first.
        const bool appends = !queue_.empty() && queue_.back().stream == stream &&
                             queue_.back().offset + static_cast<int64_t>(queue_.back().bytes.size()) == offset &&
                             queue_.back().bytes.size() < kBufferBytes;
        if (!appends) {
            queue_.push_back({stream, offset, TakeBuffer()});
            ++stream->queued;
        }
        std::vector<char>& bytes = queue_.back().bytes;
        const size_t part = std::min(n, kBufferBytes - bytes.size());
        bytes.insert(bytes.end(), data, data + part);
        queuedBytes_ += part;
        data += part;
        offset += static_cast<int64_t>(part);
        n -= part;
        wake_.notify_one();
    }
    return true;
}

void ChunkWriter::Drain(const WriteStream& stream) {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return stream.done == stream.queued; });
}

void ChunkWriter::DrainAll() {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void ChunkWriter::Work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        if (job.stream->error == 0) Run(job);
        lock.lock();
        busy_ = false;
        queuedBytes_ -= job.bytes.size();
        ++job.stream->done;
        job.bytes.clear();
        if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(job.bytes));
        progress_.notify_all();
    }
}

void ChunkWriter::Run(Job& job) {
    WriteStream& stream = *job.stream;
    const char* bytes = job.bytes.data();
    size_t left = job.bytes.size();
    int64_t at = job.offset;
    while (left > 0) {
        const ssize_t written = ::pwrite(stream.fd, bytes, left, at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            stream.error = written < 0 ? errno : ENOSPC;
            return;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
        at += written;
        stream.written = at;
    }
#ifdef __linux__
    if (at - stream.writeBackFrom >= kWriteBackBytes) {
        ::sync_file_range(stream.fd, stream.writeBackFrom, at - stream.writeBackFrom, SYNC_FILE_RANGE_WRITE);
        stream.writeBackFrom = at;
    }
#endif
}
