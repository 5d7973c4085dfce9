#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit {

// What a skin archive may be before the zip library reads it. The library tries every end record it
// finds in the last 64 KiB against the whole central directory, so a comment full of false records
// costs it minutes; the real skin (2 MB, 177 entries, one end record) stays far inside these.
struct ZipBounds {
    static constexpr std::uint64_t kArchiveBytes = 32u << 20;
    static constexpr std::uint32_t kEntries = 2048;
    // The end of an archive that can hold its end record: the record, a comment of at most 65535
    // bytes and the zip64 locator before the record.
    static constexpr std::size_t kTailBytes = 22 + 0xFFFF + 20;
};

// Whether the zip library may open an archive of `size` bytes whose last bytes are `tail` (its last
// kTailBytes, or all of it when shorter): within the size and entry bounds, with exactly one end record
// the library could take.
bool WithinZipBounds(std::string_view tail, std::uint64_t size);

}  // namespace kit
