#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Size and free bytes (for the calling user) of the file system that holds a path. The path need
// not exist: the nearest existing folder above it is asked (statvfs). A relative path is taken
// against the current folder. False (outputs untouched) only when no folder on the way can be asked.
bool GetDiskSpace(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes);

// Test seam: answers GetDiskSpace in place of the file system (to show a failing read or an exact free
// space); an empty function restores the real one. Safe to call while other threads ask.
using DiskSpaceSource = std::function<bool(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes)>;
void SetDiskSpaceSource(DiskSpaceSource source);

}  // namespace platform
