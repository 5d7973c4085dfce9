#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One transfer's writes into its file, made in the order they were handed over. `written` is the file offset
// up to which they have reached the file; bytes past it are only received.
struct WriteStream {
    int fd = -1;
    std::atomic<int64_t> written{0};
    std::atomic<int> error{0};  // errno of the first failed write; later writes of the stream are dropped
    int64_t writeBackFrom = 0;  // the writer's own: where the next early write-back starts
    uint64_t queued = 0;        // jobs handed over and jobs done, under the writer's lock
    uint64_t done = 0;
};

// Writes the bytes the transfers receive on a thread of its own, so the engine's thread only receives them.
// The bytes waiting are bounded: a hand-over waits while too many are queued. Written ranges have their
// write-back started as they grow, so a file's flush after its last byte finds little left. Every call but
// the thread's own comes from the engine's thread.
class ChunkWriter {
public:
    ChunkWriter() = default;
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // A stream of writes into fd, the first of them at offset from.
    std::shared_ptr<WriteStream> Open(int fd, int64_t from);
    // Queues n bytes for the file at offset, right after the stream's earlier bytes. False, and nothing
    // queued, once a write of the stream has failed.
    bool Write(const std::shared_ptr<WriteStream>& stream, int64_t offset, const char* data, size_t n);
    // Waits until every write queued for the stream has reached its file or failed.
    void Drain(const WriteStream& stream);
    void DrainAll();

private:
    struct Job {
        std::shared_ptr<WriteStream> stream;
        int64_t offset = 0;
        std::vector<char> bytes;
    };

    void Work();
    static void Run(Job& job);
    std::vector<char> TakeBuffer();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<Job> queue_;
    std::vector<std::vector<char>> spare_;
    size_t queuedBytes_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
