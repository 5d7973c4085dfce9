/*
 * Opens the skin archive linked into the executable from memory and starts a skin over it, and
 * separately lists the archive's entry names through libzip.
 */
#include "tests/resources/embedded_skin.h"

#include <zip.h>

#include <string_view>

#include "resources/embedded.h"

namespace test {

namespace {

std::string_view ArchiveBytes() {
    auto bytes = EmbeddedSkinArchive();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

EmbeddedSkin::EmbeddedSkin(const std::string& languageCode) {
    // The callback is installed before Start so load errors raised during start are collected in
    // errors.
    skin.SetErrorCallback([this](const std::string& message) { errors.push_back(message); });
    opened = archive.OpenMemory(ArchiveBytes());
    started = skin.Start("resources/", "themes/default", languageCode);
}

std::vector<std::string> EmbeddedEntryNames() {
    std::vector<std::string> names;
    std::string_view bytes = ArchiveBytes();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // zip_open_from_source takes the source only on success, so on failure the source is freed
    // here; on success zip_close later releases it with the archive.
    if (archive == nullptr) {
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.emplace_back(zip_get_name(archive, i, 0));
    zip_close(archive);
    zip_error_fini(&error);
    return names;
}

}  // namespace test
