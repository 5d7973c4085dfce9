#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_measurer.h"

namespace kit {
// Readable failure messages for geometry.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline void PrintTo(const Size& s, std::ostream* os) { *os << "{" << s.width << ", " << s.height << "}"; }
}  // namespace kit

namespace test {

// The gallery skin's loose folder (holding resources/...).
std::filesystem::path GalleryDir();

// Packs every file below `folder` into a zip at `zipFile`, entries named relative to `folder`.
void ZipFolder(const std::filesystem::path& folder, const std::filesystem::path& zipFile);
std::string ReadBytes(const std::filesystem::path& file);

// A started skin over the gallery's loose files with its own language table; failures collected.
struct GallerySkin {
    explicit GallerySkin(const std::string& language = "en");

    kit::ResourceArchive archive{GalleryDir()};
    kit::LanguageTable language;
    kit::Skin skin{archive, language};
    std::vector<std::string> errors;
};

// 8 pixels per code point, 16 per line.
inline const kit::FixedAdvanceMeasurer& Measurer() {
    static kit::FixedAdvanceMeasurer measurer(8, 16);
    return measurer;
}

}  // namespace test
