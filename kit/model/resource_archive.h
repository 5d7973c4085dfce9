#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace kit {

// The most bytes one entry may hold. The real skin's largest entry is a small fraction of it; an
// archive that declares a larger entry is damaged and does not open, and a read that finds more
// than it (or than a caller's tighter bound) fails, so no entry costs more memory than this.
inline constexpr std::size_t kMaxEntryBytes = 16u << 20;

// The skin archive the kit reads its resources from: a zip file, a zip held in memory, or, when none
// is open, loose files below a folder. Entry names are looked up exactly, after normalisation
// ("\" to "/", "." and ".." resolved). An archive past the bounds of ZipBounds does not open. Safe to
// use from several threads.
class ResourceArchive {
public:
    explicit ResourceArchive(std::filesystem::path looseRoot = ".");
    ~ResourceArchive();
    ResourceArchive(const ResourceArchive&) = delete;
    ResourceArchive& operator=(const ResourceArchive&) = delete;

    // Each closes the archive that was open first; false when the new one cannot be opened (then
    // none is open).
    bool OpenFile(const std::filesystem::path& file, const std::string& password = "");
    bool OpenMemory(std::string_view bytes, const std::string& password = "");
    // Like OpenMemory for bytes that stay valid as long as the archive is open (the executable's own):
    // they are read where they lie, no copy is made.
    bool OpenLastingMemory(std::string_view bytes, const std::string& password = "");
    void Close();
    bool IsOpen() const;

    // The bytes of an entry: from the open archive, else the loose file below the loose root; nothing
    // when it holds more than `maxBytes`.
    std::optional<std::string> Read(std::string_view name, std::size_t maxBytes = kMaxEntryBytes) const;
    bool Exists(std::string_view name) const;
    // The first bytes (at most `bytes`) of every entry of the open archive that can be read, in the
    // archive's order; nothing when loose files serve.
    std::vector<std::string> EntryHeads(std::size_t bytes) const;

    const std::filesystem::path& LooseRoot() const { return looseRoot_; }

private:
    bool Adopt(zip* archive, const std::string& password);
    std::optional<std::string> ReadLoose(const std::string& entry, std::size_t maxBytes) const;
    std::optional<std::string> ReadEntry(const std::string& entry, std::size_t maxBytes) const;
    bool OpenBufferLocked(std::string_view bytes, const std::string& password);
    void CloseLocked();

    std::filesystem::path looseRoot_;
    mutable std::mutex lock_;
    zip* archive_ = nullptr;
    std::string memory_;
};

}  // namespace kit
