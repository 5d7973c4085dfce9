/*
 * Builds zip archives and PNG images byte by byte for tests. SkinArchiveRecipe::Built reads the
 * built skin archive into a list of entries, each holding its raw stored bytes, method, CRC and
 * declared size, and keeps each entry's uncompressed text on the side. Put, Append, PutGibOfZeros,
 * Remove and MarkAllEncrypted edit that list, and ZipBytes then lays out local headers, a central
 * directory and an end record from it. ZipBytes writes each field exactly as the entry holds it
 * and never checks sizes or CRCs against the bytes. BlankPng makes a transparent RGBA image
 * carrying a text note, reusing one pixel stream for each size.
 */
#include "tests/app/skin_archive_recipes.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace apptest {
namespace {

// With ZIP_FL_COMPRESSED the caller passes comp_size and gets the raw stored bytes; with flags 0
// it passes stat.size and gets the content. A size of 0 skips the read, and any short read throws.
std::string ReadWhole(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint64_t size) {
    zip_file_t* file = zip_fopen_index(archive, index, flags);
    if (file == nullptr) throw std::runtime_error("cannot read the built skin archive");
    std::string bytes(size, '\0');
    zip_int64_t got = size == 0 ? 0 : zip_fread(file, bytes.data(), size);
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(size)) throw std::runtime_error("short read in the built skin archive");
    return bytes;
}

// Raw deflate (the zip's method 8) of the input, ended with `flush`.
std::string Deflate(z_stream& stream, std::string_view input, int flush) {
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char buffer[64 * 1024];
    // A buffer filled to the last byte means deflate may still have output pending, so the loop
    // runs again. It stops at the first pass that leaves room. Example: 150 KiB of output takes
    // three 64 KiB passes, and the third leaves avail_out above 0.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    return out;
}

struct DeflateStream {
    // Window bits of -15 select raw deflate with no zlib header or trailer, which is what zip
    // method 8 stores.
    DeflateStream() { deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); }
    ~DeflateStream() { deflateEnd(&stream); }
    z_stream stream = {};
};

// Each call uses a fresh stream and finishes it, so the result is a complete deflate stream on its
// own.
std::string Deflated(std::string_view content) {
    DeflateStream d;
    return Deflate(d.stream, content, Z_FINISH);
}

uint32_t Crc(std::string_view content) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

// 1 GiB of zeros deflated: after a full flush the compressor starts afresh, so every further MiB of
// zeros compresses to the same bytes; one MiB is compressed and its bytes repeated.
struct GibOfZeros {
    GibOfZeros() {
        constexpr uint32_t kChunk = 1u << 20;
        const std::string chunk(kChunk, '\0');
        DeflateStream d;
        const std::string first = Deflate(d.stream, chunk, Z_FULL_FLUSH);
        const std::string next = Deflate(d.stream, chunk, Z_FULL_FLUSH);
        // With no input, Z_FINISH emits only the closing block, which ends the concatenated
        // stream.
        const std::string end = Deflate(d.stream, {}, Z_FINISH);
        stored = first;
        const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), kChunk);
        uLong all = chunkCrc;
        // The first chunk's bytes are kept apart, and 1023 copies of the repeated chunk follow,
        // giving 1024 MiB in all. crc32_combine folds in each chunk's CRC, so the whole GiB is
        // never hashed.
        for (uint32_t i = 1; i < kGib / kChunk; ++i) {
            stored += next;
            all = crc32_combine(all, chunkCrc, kChunk);
        }
        stored += end;
        crc = static_cast<uint32_t>(all);
    }
    std::string stored;
    uint32_t crc = 0;
};

// Zip fields are little-endian, so 0x0201 is written as the bytes 01 02.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The fields the local header and the central directory share, from "version needed" to the name's length.
void PutCommonFields(std::string& out, const ZipEntry& e) {
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, 0);     // time
    Put16(out, 0x21);  // 1980-01-01
    Put32(out, e.crc);
    // The compressed size comes from the stored bytes, but the uncompressed size is declaredSize
    // as given, so the two can disagree.
    Put32(out, static_cast<uint32_t>(e.stored.size()));
    Put32(out, e.declaredSize);
    Put16(out, static_cast<uint16_t>(e.name.size()));
    Put16(out, 0);  // extra field
}

// The end-of-central-directory record with a comment of `commentSize` bytes to follow.
std::string EndRecord(std::size_t entries, uint32_t directorySize, uint32_t directoryOffset, std::size_t commentSize) {
    std::string out;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(entries));
    Put16(out, static_cast<uint16_t>(entries));
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, static_cast<uint16_t>(commentSize));
    return out;
}

// PNG fields are big-endian, the reverse of Put32.
void PutBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutPngChunk(std::string& out, std::string_view type, std::string_view data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type) + std::string(data);
    out += typed;
    // The chunk CRC covers the type and the data but not the length.
    PutBig32(out, Crc(typed));
}

// The zlib stream of `height` rows of `width` transparent pixels, each row led by filter 0.
std::string BlankPixelStream(uint32_t width, uint32_t height) {
    // deflateInit, unlike DeflateStream, writes the zlib wrapper that IDAT requires. Each row is
    // one filter byte plus 4 bytes per pixel, so a width of 2 gives 9 bytes.
    z_stream stream = {};
    deflateInit(&stream, 9);
    const std::string row(1 + std::size_t{width} * 4, '\0');
    std::string out;
    for (uint32_t y = 0; y < height; ++y) out += Deflate(stream, row, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::string BlankPng(uint32_t width, uint32_t height, std::string_view note) {
    // Pixel streams are cached for the life of the process and found by a linear search on width
    // and height.
    static std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> streams;
    const std::pair<uint32_t, uint32_t> size{width, height};
    auto found = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.first == size; });
    if (found == streams.end()) found = streams.insert(streams.end(), {size, BlankPixelStream(width, height)});
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    header += std::string("\x08\x06\0\0\0", 5);  // 8 bits, RGBA, deflate, no filter change, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutPngChunk(png, "IHDR", header);
    // The keyword "Comment", a NUL and the note make equal-sized images differ only in this chunk.
    PutPngChunk(png, "tEXt", "Comment" + std::string(1, '\0') + std::string(note));
    PutPngChunk(png, "IDAT", found->second);
    PutPngChunk(png, "IEND", "");
    return png;
}

SkinArchiveRecipe SkinArchiveRecipe::Built() {
    int error = 0;
    // zip_discard at the end closes the archive without writing it back.
    zip_t* archive = zip_open(LAUNCHER_SKIN_ARCHIVE, ZIP_RDONLY, &error);
    if (archive == nullptr) throw std::runtime_error("the built skin archive does not open");
    SkinArchiveRecipe recipe;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        ZipEntry entry;
        entry.name = stat.name;
        entry.method = static_cast<uint16_t>(stat.comp_method);
        entry.crc = stat.crc;
        entry.declaredSize = static_cast<uint32_t>(stat.size);
        entry.stored = ReadWhole(archive, index, ZIP_FL_COMPRESSED, stat.comp_size);
        recipe.texts_.emplace_back(entry.name, ReadWhole(archive, index, 0, stat.size));
        recipe.entries_.push_back(std::move(entry));
    }
    zip_discard(archive);
    return recipe;
}

// Returns the text the archive held when built. Later edits such as Put or Remove do not change
// it.
std::string SkinArchiveRecipe::Text(std::string_view name) const {
    for (const auto& [entry, text] : texts_) {
        if (entry == name) return text;
    }
    throw std::runtime_error("no entry " + std::string(name) + " in the built skin archive");
}

// When no entry has the name, an empty one is appended and returned. The pointer stays valid only
// until entries_ next grows.
ZipEntry* SkinArchiveRecipe::Find(std::string_view name) {
    for (ZipEntry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    ZipEntry added;
    added.name = std::string(name);
    entries_.push_back(std::move(added));
    return &entries_.back();
}

void SkinArchiveRecipe::Put(std::string_view name, std::string_view content) {
    ZipEntry* entry = Find(name);
    entry->method = 8;
    entry->crc = Crc(content);
    entry->declaredSize = static_cast<uint32_t>(content.size());
    entry->stored = Deflated(content);
}

// Always appends a stored (method 0) entry, even when the name already exists, so duplicate names
// can be made.
void SkinArchiveRecipe::Append(std::string_view name, std::string_view content) {
    ZipEntry entry;
    entry.name = std::string(name);
    entry.method = 0;
    entry.crc = Crc(content);
    entry.declaredSize = static_cast<uint32_t>(content.size());
    entry.stored = std::string(content);
    entries_.push_back(std::move(entry));
}

// The CRC and bytes stay those of 1 GiB of zeros, whatever declaredSize says.
void SkinArchiveRecipe::PutGibOfZeros(std::string_view name, uint32_t declaredSize) {
    static const GibOfZeros zeros;
    ZipEntry* entry = Find(name);
    entry->method = 8;
    entry->crc = zeros.crc;
    entry->declaredSize = declaredSize;
    entry->stored = zeros.stored;
}

void SkinArchiveRecipe::PutGibOfZeros(std::string_view name) { PutGibOfZeros(name, kGib); }

void SkinArchiveRecipe::Remove(std::string_view name) {
    std::erase_if(entries_, [&](const ZipEntry& e) { return e.name == name; });
}

// Bit 0 of the general-purpose flags marks an entry as encrypted. The stored bytes are left as
// they are.
void SkinArchiveRecipe::MarkAllEncrypted() {
    for (ZipEntry& entry : entries_) entry.flags |= 1;
}

std::string SkinArchiveRecipe::ZipBytes() const {
    std::string out;
    std::string directory;
    for (const ZipEntry& e : entries_) {
        // The offset is taken before the local header is written, so the directory entry points at
        // that header.
        const auto offset = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034b50);
        PutCommonFields(out, e);
        out += e.name;
        out += e.stored;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by
        PutCommonFields(directory, e);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += e.name;
    }
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    const auto directorySize = static_cast<uint32_t>(directory.size());
    std::string comment;
    // Each copy is a full 22-byte end record pointing at the same directory, placed inside the
    // real record's comment. Example: 2 copies make a 44-byte comment, and the real record is
    // written first with that length.
    for (std::size_t i = 0; i < endRecordCopies_; ++i) {
        comment += EndRecord(entries_.size(), directorySize, directoryOffset, 0);
    }
    out += EndRecord(entries_.size(), directorySize, directoryOffset, comment.size());
    out += comment;
    return out;
}

// Replaces only the first occurrence and throws when there is none.
std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no \"" + std::string(from) + "\" to replace");
    return text.replace(at, from.size(), to);
}

}  // namespace apptest
