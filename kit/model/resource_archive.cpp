#include "kit/model/resource_archive.h"

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "kit/model/text_utils.h"

namespace kit {

namespace {

// Whether every entry's declared size is within the bound; the central directory alone tells.
bool DeclaredSizesWithinBound(zip* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxEntryBytes) return false;
    }
    return true;
}

// The library serves the first entry of a name that stands twice; the log says so, with the first such name.
void ReportDuplicateNames(zip* archive) {
    std::unordered_set<std::string_view> names;
    std::string_view first;
    std::size_t duplicates = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name == nullptr || names.insert(name).second) continue;
        if (duplicates++ == 0) first = name;
    }
    if (duplicates == 0) return;
    std::string shown(first.substr(0, 200));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    std::fprintf(
        stderr, "skin archive holds %zu later copies of names it already holds (first \"%s\"): the first copy serves\n",
        duplicates, shown.c_str());
}

}  // namespace

ResourceArchive::ResourceArchive(std::filesystem::path looseRoot) : looseRoot_(std::move(looseRoot)) {}

ResourceArchive::~ResourceArchive() { Close(); }

bool ResourceArchive::Adopt(zip* archive, const std::string& password) {
    if (archive == nullptr) return false;
    if (!DeclaredSizesWithinBound(archive)) {
        zip_discard(archive);
        return false;
    }
    ReportDuplicateNames(archive);
    if (!password.empty()) zip_set_default_password(archive, password.c_str());
    archive_ = archive;
    return true;
}

bool ResourceArchive::OpenFile(const std::filesystem::path& file, const std::string& password) {
    std::lock_guard guard(lock_);
    CloseLocked();
    int error = 0;
    return Adopt(zip_open(file.string().c_str(), ZIP_RDONLY, &error), password);
}

bool ResourceArchive::OpenMemory(std::string_view bytes, const std::string& password) {
    std::lock_guard guard(lock_);
    CloseLocked();
    memory_.assign(bytes);
    if (OpenBufferLocked(memory_, password)) return true;
    memory_.clear();
    return false;
}

bool ResourceArchive::OpenLastingMemory(std::string_view bytes, const std::string& password) {
    std::lock_guard guard(lock_);
    CloseLocked();
    return OpenBufferLocked(bytes, password);
}

bool ResourceArchive::OpenBufferLocked(std::string_view bytes, const std::string& password) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip* archive = nullptr;
    if (source != nullptr) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (archive == nullptr) zip_source_free(source);
    }
    zip_error_fini(&error);
    return Adopt(archive, password);
}

void ResourceArchive::Close() {
    std::lock_guard guard(lock_);
    CloseLocked();
}

void ResourceArchive::CloseLocked() {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = nullptr;
    memory_.clear();
    memory_.shrink_to_fit();
}

bool ResourceArchive::IsOpen() const {
    std::lock_guard guard(lock_);
    return archive_ != nullptr;
}

std::optional<std::string> ResourceArchive::Read(std::string_view name, std::size_t maxBytes) const {
    const std::string entry = NormaliseEntryPath(name);
    if (entry.empty()) return std::nullopt;
    std::lock_guard guard(lock_);
    return archive_ == nullptr ? ReadLoose(entry, maxBytes) : ReadEntry(entry, maxBytes);
}

std::optional<std::string> ResourceArchive::ReadLoose(const std::string& entry, std::size_t maxBytes) const {
    const std::filesystem::path file = looseRoot_ / entry;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

std::optional<std::string> ResourceArchive::ReadEntry(const std::string& entry, std::size_t maxBytes) const {
    zip_int64_t index = zip_name_locate(archive_, entry.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) return std::nullopt;
    zip_stat_t stat;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
    const bool sized = (stat.valid & ZIP_STAT_SIZE) != 0;
    if (sized && stat.size > maxBytes) return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    if (sized) bytes.reserve(static_cast<std::size_t>(stat.size));
    char buffer[64 * 1024];
    zip_int64_t got = 0;
    // The declared size may lie: the bound holds for what the entry really inflates to.
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
        if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) {
            got = -1;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    if (got < 0) return std::nullopt;
    return bytes;
}

bool ResourceArchive::Exists(std::string_view name) const {
    const std::string entry = NormaliseEntryPath(name);
    if (entry.empty()) return false;
    std::lock_guard guard(lock_);
    if (archive_ == nullptr) {
        std::error_code ec;
        return std::filesystem::is_regular_file(looseRoot_ / entry, ec);
    }
    return zip_name_locate(archive_, entry.c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

}  // namespace kit
