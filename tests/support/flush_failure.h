#pragma once

// Fails the flushes (fsync) this process makes of one file or folder, as a disk that cannot write them back
// does: the program that links flush_failure.cpp has its every fsync pass through here. Nothing else is
// faulted, and without a FlushFailure alive every flush reaches the system.

#include <filesystem>

namespace test {

class FlushFailure {
public:
    // The flushes of path from its `first`-th one on (counted from 1 while this lives) fail with error,
    // `count` of them (0: all).
    FlushFailure(const std::filesystem::path& path, int error, int first = 1, int count = 0);
    ~FlushFailure();
    FlushFailure(const FlushFailure&) = delete;
    FlushFailure& operator=(const FlushFailure&) = delete;

    // How many flushes of path were made, and how many of them failed.
    int Made() const;
    int Failed() const;
};

}  // namespace test
