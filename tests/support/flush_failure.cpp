/*
 * Replaces this process's fsync with one that finds the flushed descriptor's path through
 * /proc/self/fd and, while a FlushFailure is alive for that path, fails the chosen flushes with
 * its error instead of passing them to the next fsync that dlsym finds. The constructor creates
 * the shared Armed record and the destructor deletes it, both under one mutex. Its counters grow
 * with each flush of the path and are read back through Made and Failed.
 */
#include "tests/support/flush_failure.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace {

// Settings of the living FlushFailure: first counts from 1, count 0 means every flush from first
// on, made counts flushes of path and failed counts those that failed.
struct Armed {
    std::string path;
    int error = 0;
    int first = 1;
    int count = 0;
    int made = 0;
    int failed = 0;
};

std::mutex lock;
Armed* armed = nullptr;

std::string PathOf(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    // readlink does not terminate the text, so the length bounds the copy; a closed or unreadable
    // descriptor gives an empty path.
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// The error this flush of fd fails with, or 0 when it goes to the system.
int Judge(int fd) {
    std::lock_guard hold(lock);
    if (armed == nullptr || PathOf(fd) != armed->path) return 0;
    const int number = ++armed->made;
    // With first 2 and count 3, flushes 2, 3 and 4 fail; flushes 1 and 5 go to the system.
    const bool fails = number >= armed->first && (armed->count == 0 || number < armed->first + armed->count);
    if (!fails) return 0;
    ++armed->failed;
    return armed->error;
}

}  // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // Looked up once, on the first flush, and then reused.
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (const int error = Judge(fd)) {
        errno = error;
        return -1;
    }
    return real(fd);
}

namespace test {

FlushFailure::FlushFailure(const std::filesystem::path& path, int error, int first, int count) {
    std::lock_guard hold(lock);
    // Canonical, so it compares equal to the resolved path that readlink reports.
    armed = new Armed{std::filesystem::weakly_canonical(path).string(), error, first, count};
}

FlushFailure::~FlushFailure() {
    std::lock_guard hold(lock);
    delete armed;
    armed = nullptr;
}

int FlushFailure::Made() const {
    std::lock_guard hold(lock);
    return armed->made;
}

int FlushFailure::Failed() const {
    std::lock_guard hold(lock);
    return armed->failed;
}

}  // namespace test
