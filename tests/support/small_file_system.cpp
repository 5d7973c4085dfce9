/*
 * Mounts a tmpfs of the given size in KiB over a folder and unmounts it lazily on destruction.
 * LeaveFree fills the mount with a filler file until exactly the asked number of bytes stays free,
 * rounded up to whole blocks. If the mount fails, mounted_ stays false and error_ holds the errno
 * text.
 */
#include "tests/support/small_file_system.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace test {

SmallFileSystem::SmallFileSystem(const std::filesystem::path& folder, int kib) : folder_(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::string options = "size=" + std::to_string(kib) + "k";
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        error_ = "mount of a tmpfs over " + folder_.string() + " failed: " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // Detached, so that a file still open in it cannot keep the mount over the case's folder.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::LeaveFree(uint64_t bytes) {
    struct statvfs facts {};
    if (!mounted_ || statvfs(folder_.c_str(), &facts) != 0) return false;
    const uint64_t page = facts.f_frsize;
    const uint64_t freeBytes = static_cast<uint64_t>(facts.f_bavail) * page;
    // Rounded up to whole blocks: with 4096-byte blocks, 5000 bytes keeps 8192 free.
    const uint64_t kept = (bytes + page - 1) / page * page;
    if (freeBytes < kept) return false;
    std::ofstream filler(folder_ / "filler.bin", std::ios::binary | std::ios::trunc);
    const std::string chunk(static_cast<size_t>(page), 'f');
    // Both freeBytes and kept are multiples of page, so whole-page writes stop exactly at
    // freeBytes minus kept.
    for (uint64_t written = 0; written < freeBytes - kept; written += page) filler.write(chunk.data(), chunk.size());
    filler.close();
    // True only when the free space measured afterwards equals kept exactly.
    return filler.good() && statvfs(folder_.c_str(), &facts) == 0 &&
           static_cast<uint64_t>(facts.f_bavail) * page == kept;
}

}  // namespace test
