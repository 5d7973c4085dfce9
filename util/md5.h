#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// One MD5 digest (RFC 1321), built on the caller's stack. Holds no shared state.
class Md5Context {
public:
    Md5Context();

    // Adds count bytes; may be called any number of times before Finalize.
    void Update(const void* bytes, uint64_t count);
    // Appends the padding and the bit count; the digest is valid afterwards. Runs once per message.
    void Finalize();
    // The compression of one 64-byte block into the state words.
    void Transform(const unsigned char* block);

    const unsigned char* Digest() const { return digest_; }
    bool Finalized() const { return finalized_; }
    // The digest as 32 lowercase hexadecimal digits, first byte's high nibble first.
    std::string HexDigest() const;

private:
    uint32_t state_[4];
    uint32_t bitCount_[2];  // low word first
    unsigned char buffer_[64];
    unsigned char digest_[16];
    bool finalized_ = false;
};

// Hashes the rest of a stream opened in binary mode and closes it. digest receives 32 lowercase hex digits and
// size the number of bytes hashed. False (digest untouched) when a read fails (the stream's bad bit); the short
// last read at the end of the file is the normal end.
bool StreamMd5(std::ifstream& stream, std::string& digest, int64_t& size);

// Hashes the file at path, opened as OpenRegularFile does. False when it cannot be opened (a FIFO, a link in the
// launcher's folder) or read.
bool FileMd5(const std::string& path, std::string& digest, int64_t& size);

// The MD5 of bytes held in memory, as 32 lowercase hex digits.
std::string Md5OfBytes(const void* bytes, uint64_t count);
