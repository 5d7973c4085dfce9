#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/md5.h"

// Hashes one file a slice at a time, so that checking a long file is spread over many worker ticks.
class SlicedFileMd5 {
public:
    explicit SlicedFileMd5(const std::string& path);
    ~SlicedFileMd5();
    SlicedFileMd5(const SlicedFileMd5&) = delete;
    SlicedFileMd5& operator=(const SlicedFileMd5&) = delete;

    // Hashes up to budget more bytes and returns how many it hashed.
    int64_t HashSlice(int64_t budget);
    // The end of the file was reached, or it could not be opened or read.
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }
    int64_t Hashed() const { return hashed_; }
    // 32 lowercase hex digits once Finished without failure.
    std::string HexDigest();

private:
    int file_ = -1;
    Md5Context context_;
    std::vector<char> buffer_;
    int64_t hashed_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};
