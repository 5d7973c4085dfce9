#include "tests/support/loop_disk.h"

#include <sys/mount.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test {

namespace {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

LoopDisk::LoopDisk(const std::filesystem::path& image, const std::filesystem::path& folder)
    : image_(image), folder_(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!Run("truncate -s 64M " + Quoted(image_)) || !Run("/usr/sbin/mkfs.ext4 -q -F " + Quoted(image_))) {
        error_ = "no ext4 image could be made at " + image_.string();
        return;
    }
    if (!Run("mount -o loop,commit=60 " + Quoted(image_) + " " + Quoted(folder_))) {
        error_ = "the image could not be mounted through a loop device over " + folder_.string();
        return;
    }
    mounted_ = true;
}

LoopDisk::~LoopDisk() {
    // Detached, so that a file still open in it cannot keep the mount; the loop device goes with the last user.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool LoopDisk::Snapshot(const std::filesystem::path& snapshot) const {
    std::error_code ec;
    std::filesystem::copy_file(image_, snapshot, std::filesystem::copy_options::overwrite_existing, ec);
    // e2fsck exits 1 when it has mended the file system, which a replayed journal counts as.
    return !ec && std::system(("/usr/sbin/e2fsck -fy " + Quoted(snapshot) + " >/dev/null 2>&1").c_str()) >> 8 <= 1;
}

std::string LoopDisk::ReadFrom(const std::filesystem::path& snapshot, const std::string& path) {
    const std::filesystem::path out = snapshot.string() + ".read";
    std::error_code ec;
    std::filesystem::remove(out, ec);
    // debugfs takes double quotes around a name with blanks.
    if (!Run("/usr/sbin/debugfs -R 'dump \"" + path + "\" " + out.string() + "' " + Quoted(snapshot))) return {};
    std::ifstream in(out, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(out, ec);
    return bytes;
}

}  // namespace test
