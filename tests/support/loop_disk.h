#pragma once

#include <filesystem>
#include <string>

namespace test {

// An ext4 file system in an image file, mounted through a loop device over a folder for one case, whose journal
// commits only every minute unless a flush asks for it. A snapshot copies the image as a power cut would leave
// the disk: what was flushed is in it, what was only written may not be. Needs root, loop devices and e2fsprogs;
// a case without them learns so from Mounted and Error.
class LoopDisk {
public:
    LoopDisk(const std::filesystem::path& image, const std::filesystem::path& folder);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

    // Copies the image as it stands now to snapshot and replays its journal, as the next mount after a power
    // cut would. False when that fails.
    bool Snapshot(const std::filesystem::path& snapshot) const;
    // The bytes of a file (its path inside the file system, from its root) in a snapshot; empty when it has none.
    static std::string ReadFrom(const std::filesystem::path& snapshot, const std::string& path);

private:
    std::filesystem::path image_;
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace test
