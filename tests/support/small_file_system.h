#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace test {

// A tmpfs of a few KiB mounted over a folder for one case, so that writes into it run out of room. Mounting
// needs root; a case without it learns so from Mounted and Error.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& folder, int kib);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    // Writes a filler file until only bytes (whole pages) stay free. False when that cannot be done.
    bool LeaveFree(uint64_t bytes);

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace test
