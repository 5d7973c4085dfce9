#include "tests/support/case_folding_disk.h"

#include <sys/mount.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "tests/support/wait.h"

namespace test {

namespace {

// Runs a shell command line (paths quoted by the caller); true when it succeeds, with its standard output in output.
bool RunTool(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int status = pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (output) *output = text;
    return status == 0;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

CaseFoldingDisk::CaseFoldingDisk(const std::filesystem::path& folder, int mib)
    : folder_(folder), image_(folder.string() + ".exfat.img") {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    std::ofstream(image_, std::ios::binary | std::ios::trunc).flush();
    std::filesystem::resize_file(image_, static_cast<uintmax_t>(mib) << 20, ec);
    if (ec || !RunTool("mkfs.exfat " + Quoted(image_))) {
        error_ = "mkfs.exfat on " + image_.string() + " failed (exfatprogs)";
        return;
    }
    if (!RunTool("losetup -f --show " + Quoted(image_), &loopDevice_) || loopDevice_.empty()) {
        error_ = "no loop device for " + image_.string();
        loopDevice_.clear();
        return;
    }
    if (!RunTool("mount.exfat-fuse " + loopDevice_ + " " + Quoted(folder_))) {
        error_ = "mount.exfat-fuse of " + loopDevice_ + " failed (exfat-fuse, /dev/fuse)";
        return;
    }
    mounted_ = true;
}

CaseFoldingDisk::~CaseFoldingDisk() {
    // Detached, so that a file still open in it cannot keep the mount; the loop device goes once the FUSE
    // daemon has let it go.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    if (!loopDevice_.empty()) {
        WaitFor([&] { return RunTool("losetup -d " + loopDevice_); });
    }
    std::error_code ec;
    std::filesystem::remove(image_, ec);
}

}  // namespace test
