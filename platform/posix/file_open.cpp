/*
 * Opens files with O_NONBLOCK so the open never waits, then checks the file's kind and restores
 * blocking. A path below the given root is opened one folder at a time through descriptors,
 * refusing symbolic links and ".." after the root; LinkBelowRoot makes the same check by path with
 * lstat.
 */
#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The parts of path after root, "." steps and doubled separators left out; none when path does not lie below
// root as text.
std::optional<std::vector<std::string>> PartsBelow(const std::string& path, const std::string& root) {
    // A path sharing only a prefix is not below: root "/data" and "/data2/x" give none, since the
    // next character must be "/" unless the root ends in one. "/data/a//./b" gives "a", "b"; ".."
    // is kept for the callers to refuse.
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return std::nullopt;
    if (path[root.size()] != '/' && root.back() != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t at = root.size();
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

// Closes first, then sets errno, so close cannot overwrite the error returned.
int Fail(int error, int fd = -1) {
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
}

// Walks from root to the folder that holds the last part, each step refusing a link; the last part is opened
// from there without following a link either.
int OpenBelow(const std::string& root, const std::vector<std::string>& parts, int flags, mode_t mode) {
    if (parts.empty()) return Fail(EINVAL);
    // The root itself is opened normally, links in it followed; O_PATH gives a descriptor only for
    // the walk.
    int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") return Fail(EINVAL, folder);
        const int next = ::openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once because fstatat and close may change errno.
        int error = errno;
        struct stat info {};
        // Not followed, a link to a folder is no folder.
        if (next < 0 && error == ENOTDIR && ::fstatat(folder, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            error = ELOOP;
        }
        ::close(folder);
        if (next < 0) return Fail(error);
        folder = next;
    }
    if (parts.back() == "..") return Fail(EINVAL, folder);
    // O_NOFOLLOW makes a link at the last part fail with ELOOP.
    const int fd = ::openat(folder, parts.back().c_str(), flags | O_NOFOLLOW, mode);
    const int error = errno;
    ::close(folder);
    if (fd < 0) errno = error;
    return fd;
}

bool IsKind(int fd, OpenKind kind) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    return S_ISREG(info.st_mode) || (kind == OpenKind::RegularFileOrFolder && S_ISDIR(info.st_mode));
}

}  // namespace

int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode, const std::string& linkFreeRoot,
                       OpenKind kind) {
    if (path.empty()) return Fail(ENOENT);
    const int opening = flags | O_NONBLOCK | O_CLOEXEC;
    const std::optional<std::vector<std::string>> parts = PartsBelow(path, linkFreeRoot);
    int fd;
    do {
        // EINTR repeats the whole open, the walk included.
        fd = parts ? OpenBelow(linkFreeRoot, *parts, opening, mode) : ::open(path.c_str(), opening, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (!IsKind(fd, kind)) return Fail(EINVAL, fd);
    // O_NONBLOCK was forced only for the open; it stays set only when the caller asked for it.
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return Fail(errno, fd);
    }
    return fd;
}

bool LinkBelowRoot(const std::string& path, const std::string& linkFreeRoot) {
    const std::optional<std::vector<std::string>> parts = PartsBelow(path, linkFreeRoot);
    if (!parts) return false;
    std::string at = linkFreeRoot;
    for (const std::string& part : *parts) {
        if (part == "..") return true;
        at += (at.back() == '/' ? "" : "/") + part;
        struct stat info {};
        // A part that does not exist yet ends the walk with false, leaving later parts unchecked.
        if (::lstat(at.c_str(), &info) != 0) return false;
        if (S_ISLNK(info.st_mode)) return true;
    }
    return false;
}

}  // namespace platform
