/*
 * Answers disk space from a test function when one is set, otherwise by statvfs on the path or the
 * nearest folder above it that answers.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace platform {
namespace {

struct DiskSpaceSeam {
    std::mutex mutex;
    DiskSpaceSource source;
};

DiskSpaceSeam& Seam() {
    static DiskSpaceSeam seam;
    return seam;
}

// Returns a copy taken under the lock, so the source itself runs unlocked.
DiskSpaceSource ReplacedSource() {
    std::lock_guard<std::mutex> lock(Seam().mutex);
    return Seam().source;
}

bool RealDiskSpace(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes) {
    std::error_code error;
    // An empty path counts as the current folder; lexically_normal resolves ".." as text.
    std::filesystem::path folder = std::filesystem::absolute(path.empty() ? "." : path, error);
    if (error) return false;
    folder = folder.lexically_normal();
    while (true) {
        struct statvfs info {};
        // Any failing statvfs moves up one folder: "/home/u/new/f" tries itself, "/home/u/new",
        // then "/home/u"; a failing "/" gives false.
        if (statvfs(folder.c_str(), &info) == 0) {
            totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
            freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
            return true;
        }
        if (!folder.has_relative_path()) return false;
        std::filesystem::path parent = folder.parent_path();
        if (parent == folder) return false;
        folder = parent;
    }
}

}  // namespace

bool GetDiskSpace(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes) {
    if (DiskSpaceSource source = ReplacedSource()) return source(path, totalBytes, freeBytes);
    return RealDiskSpace(path, totalBytes, freeBytes);
}

void SetDiskSpaceSource(DiskSpaceSource source) {
    std::lock_guard<std::mutex> lock(Seam().mutex);
    Seam().source = std::move(source);
}

}  // namespace platform
