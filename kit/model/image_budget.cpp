#include "kit/model/image_budget.h"

#include <algorithm>
#include <string>

#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"

namespace kit {

std::optional<std::uint64_t> PngDecodedBytes(std::string_view head) {
    const std::optional<Size> size = PngImageSize(head);
    if (!size) return std::nullopt;
    // The header's fields are unsigned 32-bit; past a quarter of the range the pixel count cannot be
    // multiplied by four, and no such image fits anyway.
    const std::uint64_t pixels =
        std::uint64_t{static_cast<std::uint32_t>(size->width)} * static_cast<std::uint32_t>(size->height);
    return std::min(pixels, UINT64_MAX / 4) * 4;
}

std::uint64_t ArchiveDecodedImageBytes(const ResourceArchive& archive) {
    std::uint64_t total = 0;
    // Each counted up to just past the bound, so that the sum over the archive's entries cannot overflow.
    for (const std::string& head : archive.EntryHeads(kPngHeaderBytes)) {
        total += std::min(PngDecodedBytes(head).value_or(0), kMaxDecodedImageBytes + 1);
    }
    return total;
}

}  // namespace kit
