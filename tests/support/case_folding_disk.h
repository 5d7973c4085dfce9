#pragma once

#include <filesystem>
#include <string>

namespace test {

// A small exFAT disk mounted over a folder for one case, through FUSE on a loop device: names that differ only
// in case open one entry there, yet each spelling has an inode number of its own. Needs root, a loop device,
// /dev/fuse and the exFAT tools; a case without them learns so from Mounted and Error.
class CaseFoldingDisk {
public:
    CaseFoldingDisk(const std::filesystem::path& folder, int mib);
    ~CaseFoldingDisk();
    CaseFoldingDisk(const CaseFoldingDisk&) = delete;
    CaseFoldingDisk& operator=(const CaseFoldingDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Path() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path image_;
    std::string loopDevice_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace test
