/*
 * Hashes a file in pieces bounded by a byte budget per call. Each piece is read through a fixed 1
 * MiB buffer into an MD5 context, which is finalised only when the digest is asked for.
 */
#include "update/sliced_file_md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.h"

namespace {

constexpr size_t kReadBytes = 1 << 20;

}  // namespace

SlicedFileMd5::SlicedFileMd5(const std::string& path) : buffer_(kReadBytes) {
    file_ = OpenRegularFile(path, O_RDONLY);
    // A file that cannot be opened is finished and failed at once, so HashSlice hashes nothing.
    if (file_ < 0) finished_ = failed_ = true;
}

SlicedFileMd5::~SlicedFileMd5() {
    if (file_ >= 0) ::close(file_);
}

int64_t SlicedFileMd5::HashSlice(int64_t budget) {
    int64_t sliced = 0;
    while (!finished_ && sliced < budget) {
        // Each read asks for the smaller of the budget left and the buffer: a 2.5 MiB budget reads
        // 1 MiB, 1 MiB, then 0.5 MiB.
        const size_t want = static_cast<size_t>(std::min<int64_t>(budget - sliced, kReadBytes));
        const ssize_t got = ::read(file_, buffer_.data(), want);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes ends the hash at the file's end; a negative read, other than an interruption,
        // ends it as failed.
        if (got <= 0) {
            finished_ = true;
            failed_ = got < 0;
            break;
        }
        context_.Update(buffer_.data(), static_cast<uint64_t>(got));
        sliced += got;
    }
    hashed_ += sliced;
    return sliced;
}

std::string SlicedFileMd5::HexDigest() {
    // Finalised only once, so HexDigest can be called again.
    if (!context_.Finalized()) context_.Finalize();
    return context_.HexDigest();
}
