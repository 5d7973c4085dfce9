/*
 * Wraps libzip behind one mutex: each Open variant closes what was open, checks the archive's tail
 * against ZipBounds before libzip parses it, and Adopt keeps the result only when no entry
 * declares more than kMaxEntryBytes. Reads normalise the name, then go to the adopted zip or, with
 * none, to loose files below the loose root. Public methods take the lock; the private helpers
 * expect it held.
 */
#include "kit/model/resource_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "kit/model/text_utils.h"
#include "kit/model/zip_bounds.h"

namespace kit {

namespace {

// Whether every entry's declared size is within the bound; the central directory alone tells.
bool DeclaredSizesWithinBound(zip* archive) {
    // Entries whose stat fails or that declare no size pass here; ReadEntry still bounds what they
    // inflate to.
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
        // Every later copy counts: three entries of one name count two.
        if (duplicates++ == 0) first = name;
    }
    if (duplicates == 0) return;
    // Cut to 200 bytes with control bytes shown as '?', so a name cannot break the log line.
    std::string shown(first.substr(0, 200));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    std::fprintf(
        stderr, "skin archive holds %zu later copies of names it already holds (first \"%s\"): the first copy serves\n",
        duplicates, shown.c_str());
}

// Whether the zip library may read the archive behind the descriptor (see WithinZipBounds).
bool FileWithinZipBounds(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // The last kTailBytes, or the whole file when it is shorter, go to the check together with the
    // full size.
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, ZipBounds::kTailBytes)), '\0');
    const off_t tailStart = static_cast<off_t>(size - tail.size());
    if (pread(fd, tail.data(), tail.size(), tailStart) != static_cast<ssize_t>(tail.size())) return false;
    return WithinZipBounds(tail, size);
}

bool BytesWithinZipBounds(std::string_view bytes) {
    // The same check on a buffer: its last kTailBytes, or all of it when shorter.
    return WithinZipBounds(bytes.substr(bytes.size() - std::min(bytes.size(), ZipBounds::kTailBytes)), bytes.size());
}

// The archive the source holds; the source is freed when it holds none.
zip* OpenSource(zip_source_t* source, zip_error_t& error) {
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) zip_source_free(source);
    return archive;
}

// The archive read through the descriptor, which it takes over: the bounds are checked on the same file
// the zip library then reads.
zip* OpenDescriptor(int fd) {
    // From here the FILE owns the descriptor, so each later failure closes it through fclose.
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    // The check uses fstat and pread on this descriptor, so it sees the very file libzip will
    // read, whatever the path names later.
    if (!FileWithinZipBounds(fd)) {
        std::fclose(file);
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    zip* archive = nullptr;
    if (source == nullptr) std::fclose(file);
    else archive = OpenSource(source, error);
    zip_error_fini(&error);
    return archive;
}

}  // namespace

ResourceArchive::ResourceArchive(std::filesystem::path looseRoot) : looseRoot_(std::move(looseRoot)) {}

ResourceArchive::~ResourceArchive() { Close(); }

bool ResourceArchive::Adopt(zip* archive, const std::string& password) {
    if (archive == nullptr) return false;
    // An archive declaring an oversized entry is discarded, so none is open.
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
    // O_NONBLOCK keeps open from waiting on a FIFO; the bounds check then refuses anything but a
    // regular file.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return fd >= 0 && Adopt(OpenDescriptor(fd), password);
}

bool ResourceArchive::OpenMemory(std::string_view bytes, const std::string& password) {
    std::lock_guard guard(lock_);
    CloseLocked();
    memory_.assign(bytes);
    // libzip reads memory_ in place, so the copy lives until CloseLocked; on failure it is dropped
    // at once.
    if (OpenBufferLocked(memory_, password)) return true;
    memory_.clear();
    return false;
}

bool ResourceArchive::OpenLastingMemory(std::string_view bytes, const std::string& password) {
    std::lock_guard guard(lock_);
    CloseLocked();
    return OpenBufferLocked(bytes, password);
}

// Caller holds lock_ with the previous archive closed; the buffer source reads the bytes in place
// and does not free them, so they must outlive the archive.
bool ResourceArchive::OpenBufferLocked(std::string_view bytes, const std::string& password) {
    if (!BytesWithinZipBounds(bytes)) return false;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip* archive = source == nullptr ? nullptr : OpenSource(source, error);
    zip_error_fini(&error);
    return Adopt(archive, password);
}

void ResourceArchive::Close() {
    std::lock_guard guard(lock_);
    CloseLocked();
}

void ResourceArchive::CloseLocked() {
    // Discarded before memory_ is freed, as the archive may read from that buffer.
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = nullptr;
    memory_.clear();
    // shrink_to_fit returns the copy's capacity, which clear alone would keep.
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
    // The size is checked before reading, so an oversized loose file is never loaded; a failed
    // stat, as for a missing file, gives nothing.
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Checked again, as the file may have grown since its size was taken.
    if (bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

std::optional<std::string> ResourceArchive::ReadEntry(const std::string& entry, std::size_t maxBytes) const {
    zip_int64_t index = zip_name_locate(archive_, entry.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) return std::nullopt;
    zip_stat_t stat;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
    const bool sized = (stat.valid & ZIP_STAT_SIZE) != 0;
    // An oversized declared size refuses before anything is inflated.
    if (sized && stat.size > maxBytes) return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    if (sized) bytes.reserve(static_cast<std::size_t>(stat.size));
    char buffer[64 * 1024];
    zip_int64_t got = 0;
    // The declared size may lie: the bound holds for what the entry really inflates to.
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
        // Written as a subtraction, which cannot wrap since bytes never exceed maxBytes here.
        // Example: with maxBytes 100 and 90 read, a 64-byte chunk overruns the 10 left and the
        // read fails.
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

std::vector<std::string> ResourceArchive::EntryHeads(std::size_t bytes) const {
    std::lock_guard guard(lock_);
    std::vector<std::string> heads;
    const zip_int64_t count = archive_ == nullptr ? 0 : zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(i), 0);
        // An entry that cannot be opened or read is left out, so there may be fewer heads than
        // entries.
        if (file == nullptr) continue;
        std::string head(bytes, '\0');
        const zip_int64_t got = zip_fread(file, head.data(), bytes);
        zip_fclose(file);
        if (got < 0) continue;
        head.resize(static_cast<std::size_t>(got));
        heads.push_back(std::move(head));
    }
    return heads;
}

bool ResourceArchive::Exists(std::string_view name) const {
    const std::string entry = NormaliseEntryPath(name);
    if (entry.empty()) return false;
    std::lock_guard guard(lock_);
    if (archive_ == nullptr) {
        std::error_code ec;
        // Only a regular file counts; an error counts as absent.
        return std::filesystem::is_regular_file(looseRoot_ / entry, ec);
    }
    return zip_name_locate(archive_, entry.c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

}  // namespace kit
