#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/runtime_paths.h"

namespace platform {
namespace {

bool ValidName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// Opens (creating) the lock file of a name; -1 on failure.
int OpenLockFile(const std::string& name) {
    if (!ValidName(name)) return -1;
    std::string folder = EnsureRuntimeSubdir("locks");
    if (folder.empty()) return -1;
    std::string path = folder + "/" + name + ".lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Each open file description is its own flock owner, so a second object of this process conflicts
// with the first just as another process would.
int TryLock(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

NamedLock::~NamedLock() { Release(); }

NamedLock::NamedLock(NamedLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

NamedLock::Result NamedLock::Acquire(const std::string& name) {
    if (fd_ >= 0) return Result::Acquired;
    return LockOpened(OpenLockFile(name));
}

NamedLock::Result NamedLock::AcquireFolder(const std::string& folder) {
    if (fd_ >= 0) return Result::Acquired;
    return LockOpened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

NamedLock::Result NamedLock::LockOpened(int fd) {
    if (fd < 0) return Result::Failed;
    int error = TryLock(fd);
    if (error == 0) {
        fd_ = fd;
        return Result::Acquired;
    }
    close(fd);
    return error == EWOULDBLOCK ? Result::AlreadyExisted : Result::Failed;
}

void NamedLock::Release() {
    if (fd_ < 0) return;
    close(fd_);  // closing the last descriptor of the description frees the lock
    fd_ = -1;
}

bool NamedLockHeldElsewhere(const std::string& name) {
    int fd = OpenLockFile(name);
    if (fd < 0) return false;
    int error = TryLock(fd);
    close(fd);
    return error == EWOULDBLOCK;
}

}  // namespace platform
