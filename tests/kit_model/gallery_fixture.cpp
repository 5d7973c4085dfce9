/*
 * Helpers for the kit model tests: the gallery folder path under LAUNCHER_SOURCE_DIR, a libzip
 * packer that turns a folder into an archive, a whole-file byte reader, and the GallerySkin
 * constructor. The constructor runs after the archive, language table and skin members are built,
 * and it hooks up the error list before it starts the skin.
 */
#include "tests/kit_model/gallery_fixture.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

std::filesystem::path GalleryDir() { return std::filesystem::path(LAUNCHER_SOURCE_DIR) / "tests/kit_model/gallery"; }

void ZipFolder(const std::filesystem::path& folder, const std::filesystem::path& zipFile) {
    int error = 0;
    // ZIP_TRUNCATE empties any archive already at the path, so packing the same path twice never
    // keeps old entries.
    zip_t* archive = zip_open(zipFile.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + zipFile.string());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        // generic_string uses forward slashes, so entry names have the same form on every
        // platform.
        std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
        zip_source_t* source = zip_source_file(archive, entry.path().string().c_str(), 0, -1);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The source is freed here because zip_file_add did not take it, and zip_discard drops
            // the half-built archive without writing it.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + zipFile.string());
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

GallerySkin::GallerySkin(const std::string& languageCode) {
    // The callback is set before Start, so errors raised while the skin starts are collected too.
    skin.SetErrorCallback([this](const std::string& message) { errors.push_back(message); });
    skin.Start("resources/", "themes/default", languageCode);
}

}  // namespace test
