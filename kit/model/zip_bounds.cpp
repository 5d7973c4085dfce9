#include "kit/model/zip_bounds.h"

namespace kit {
namespace {

constexpr std::string_view kEndRecordSignature{"PK\x05\x06", 4};
constexpr std::size_t kEndRecordBytes = 22;

std::uint32_t Little(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether the zip library could take the record at `at` of the tail: it fits, and the central
// directory it names ends before it. The library refuses any other at once, at no cost.
bool PlausibleEndRecord(std::string_view tail, std::size_t at, std::uint64_t tailStart) {
    if (tail.size() - at < kEndRecordBytes) return false;
    const std::uint64_t directoryEnd = std::uint64_t{Little(tail, at + 16, 4)} + Little(tail, at + 12, 4);
    return directoryEnd <= tailStart + at;
}

}  // namespace

bool WithinZipBounds(std::string_view tail, std::uint64_t size) {
    if (size > ZipBounds::kArchiveBytes) return false;
    const std::uint64_t tailStart = size - tail.size();
    std::size_t records = 0;
    std::size_t last = 0;
    for (std::size_t at = tail.find(kEndRecordSignature); at != std::string_view::npos;
         at = tail.find(kEndRecordSignature, at + 1)) {
        if (!PlausibleEndRecord(tail, at, tailStart)) continue;
        ++records;
        last = at;
    }
    return records == 1 && Little(tail, last + 10, 2) <= ZipBounds::kEntries;
}

}  // namespace kit
