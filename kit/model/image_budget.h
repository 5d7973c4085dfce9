#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

class ResourceArchive;

// The view decodes skin images from PNG only, four bytes a pixel, and keeps each until the next skin
// reload. The real skin's 133 PNGs decode to 12.3 MiB together; an archive may hold about four times
// that, so its images cannot take the launcher's memory however many the skin files name.
inline constexpr std::uint64_t kMaxDecodedImageBytes = 48u << 20;

// The bytes of a PNG's start that tell its size.
inline constexpr std::size_t kPngHeaderBytes = 24;

// What the PNG that starts with these bytes decodes to, from the width and height of its header;
// nothing when they start no PNG.
std::optional<std::uint64_t> PngDecodedBytes(std::string_view head);

// What every PNG of the open archive decodes to together.
std::uint64_t ArchiveDecodedImageBytes(const ResourceArchive& archive);

}  // namespace kit
