#pragma once

// Skin archives made from the build's own one with one thing changed: entries are kept as the build
// stored them (compressed bytes, sizes and checksums), replaced or added, and written out as a zip.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace apptest {

struct ZipEntry {
    std::string name;
    uint16_t method = 8;        // 0 stored, 8 deflated
    uint16_t flags = 0;         // bit 0: encrypted
    uint32_t crc = 0;
    uint32_t declaredSize = 0;  // as the headers give it
    std::string stored;         // the bytes as they lie in the archive
};

class SkinArchiveRecipe {
public:
    // The build's skin archive.
    static SkinArchiveRecipe Built();

    // The text of an entry of the build's archive.
    std::string Text(std::string_view name) const;
    // Replaces the entry of that name (or adds it) by the content, deflated.
    void Put(std::string_view name, std::string_view content);
    // Adds an entry after the others, stored as it is, without looking for one of the same name: for many
    // entries at little cost.
    void Append(std::string_view name, std::string_view content);
    // Replaces the entry of that name by 1 GiB of zeros, deflated on the fly; the headers declare
    // `declaredSize` (the true size unless it lies).
    void PutGibOfZeros(std::string_view name, uint32_t declaredSize);
    void PutGibOfZeros(std::string_view name);
    void Remove(std::string_view name);
    void Clear() { entries_.clear(); }
    void MarkAllEncrypted();
    // The archive's comment becomes that many copies of its own end record, each a record a zip reader
    // may take for the real one (they all name the one central directory).
    void FillCommentWithEndRecords(std::size_t copies) { endRecordCopies_ = copies; }

    const std::vector<ZipEntry>& Entries() const { return entries_; }
    std::string ZipBytes() const;

private:
    ZipEntry* Find(std::string_view name);

    std::vector<ZipEntry> entries_;
    std::vector<std::pair<std::string, std::string>> texts_;
    std::size_t endRecordCopies_ = 0;
};

// A fully transparent PNG of that size, 8-bit RGBA; the note (a text chunk) sets its bytes apart from
// another of the same size.
std::string BlankPng(uint32_t width, uint32_t height, std::string_view note);

inline constexpr uint32_t kGib = 1u << 30;

// The theme's entries by their path below "resources/themes/default/".
inline std::string ThemeEntry(std::string_view relative) {
    return "resources/themes/default/" + std::string(relative);
}

// The text with its first occurrence of `from` replaced (it must occur).
std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to);

}  // namespace apptest
