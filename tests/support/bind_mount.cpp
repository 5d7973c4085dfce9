#include "tests/support/bind_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace test {

BindMount::BindMount(const std::filesystem::path& folder, const std::filesystem::path& secondName)
    : secondName_(secondName) {
    std::error_code ec;
    std::filesystem::create_directories(secondName_, ec);
    if (mount(folder.c_str(), secondName_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        error_ =
            "bind mount of " + folder.string() + " over " + secondName_.string() + " failed: " + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

BindMount::~BindMount() {
    // Detached, so that a file still open through it cannot keep the mount.
    if (mounted_) umount2(secondName_.c_str(), MNT_DETACH);
}

}  // namespace test
