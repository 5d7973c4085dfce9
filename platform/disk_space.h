#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Size and free bytes (for the calling user) of the file system that holds a path. The path need
// not exist: the nearest existing folder above it is asked (statvfs). A relative path is taken
// against the current folder. False (outputs untouched) only when no folder on the way can be asked.
bool GetDiskSpace(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes);

}  // namespace platform
