/*
 * Checks the MD5 routines three ways. Md5OfBytes is checked against known digests, and Md5Context
 * fed in pieces against one whole call. StreamMd5 and FileMd5 are checked against the system's
 * md5sum tool on files of many lengths. The file cases also check the reported byte count and that
 * bytes are hashed with no line-end change. A failed open or read must return false and leave the
 * digest as it was.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "util/md5.h"

namespace {

// Runs md5sum on the single-quoted path and keeps the first 32 characters of its output, the hex
// digest printed before the file name. It returns empty when the pipe cannot start or prints
// nothing.
std::string Md5sumOf(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[256] = {};
    std::string digest;
    if (std::fgets(line, sizeof line, pipe) != nullptr) digest.assign(line, 32);
    pclose(pipe);
    return digest;
}

std::string PatternBytes(size_t count) {
    std::string bytes(count, '\0');
    // Byte i is (i * 131 + 7) mod 256, e.g. 7, 138 and 13 for i = 0, 1 and 2. Because 131 is odd,
    // each run of 256 bytes holds every value once.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return bytes;
}

// Returns false when the file cannot be opened in binary mode; otherwise it returns StreamMd5's
// result.
bool HashFile(const std::string& path, std::string& digest, int64_t& size) {
    std::ifstream stream(path, std::ios::binary);
    if (stream.fail()) return false;
    return StreamMd5(stream, digest, size);
}

TEST(UtilMd5, RfcVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The longest message is 80 bytes, so the table covers inputs of one and of two 64-byte
    // blocks.
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(Md5OfBytes(message.data(), message.size()), expected) << '"' << message << '"';
    }
}

TEST(UtilMd5, UpdateInPiecesEqualsOneUpdate) {
    std::string bytes = PatternBytes(1000);
    // The sizes sit around the 64-byte block and 55, the longest tail that still fits the padding
    // and length in one block. std::min trims the last piece: 1000 bytes in 64-byte pieces are 15
    // full pieces and one of 40.
    for (size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 129u}) {
        Md5Context context;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            context.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        context.Finalize();
        EXPECT_EQ(context.HexDigest(), Md5OfBytes(bytes.data(), bytes.size())) << "piece " << piece;
    }
}

TEST(UtilMd5, FilesAroundBlockEdgesMatchMd5sum) {
    test::TempDir dir;
    // 55/56 and 119/120 are where padding first needs one more block. The lengths 65535 to 65537
    // sit around 64 KiB, and 200000 spans many blocks.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1024u, 1025u, 65535u, 65536u, 65537u, 200000u}) {
        std::string path = dir / ("f" + std::to_string(length));
        dir.Write("f" + std::to_string(length), PatternBytes(length));
        // The outputs start at values a success never leaves, so a call that does not set them
        // fails the checks.
        std::string digest = "untouched";
        int64_t size = -1;
        ASSERT_TRUE(HashFile(path, digest, size));
        EXPECT_EQ(size, static_cast<int64_t>(length));
        EXPECT_EQ(digest, Md5sumOf(path)) << "length " << length;
    }
}

TEST(UtilMd5, CrLfBytesAreHashedUnchanged) {
    test::TempDir dir;
    // These are 20 bytes holding CR LF pairs. Size and digest must match the bytes in memory, so
    // nothing may be translated on reading.
    std::string text = "line one\r\nline two\r\n";
    std::string path = dir.Write("crlf.txt", text).string();
    std::string digest;
    int64_t size = 0;
    ASSERT_TRUE(FileMd5(path, digest, size));
    EXPECT_EQ(size, static_cast<int64_t>(text.size()));
    EXPECT_EQ(digest, Md5OfBytes(text.data(), text.size()));
}

TEST(UtilMd5, ReadErrorFailsAndLeavesDigest) {
    test::TempDir dir;
    // A folder opens as a stream here but every read of it fails.
    std::ifstream stream(dir.Path(), std::ios::binary);
    ASSERT_FALSE(stream.fail());
    std::string digest = "untouched";
    int64_t size = 0;
    EXPECT_FALSE(StreamMd5(stream, digest, size));
    // The failed read leaves the caller's digest unchanged.
    EXPECT_EQ(digest, "untouched");
}

TEST(UtilMd5, MissingFileGivesNoDigest) {
    std::string digest = "untouched";
    int64_t size = 0;
    EXPECT_FALSE(FileMd5("/nonexistent/file", digest, size));
    EXPECT_EQ(digest, "untouched");
}

TEST(UtilMd5, SparseFileOver4GiBMatchesMd5sum) {
    test::TempDir dir;
    std::string path = dir / "sparse.bin";
    // 2^32 + 4099 = 4294971395 bytes, more than 32 bits can count, so sizes and read positions
    // must be 64-bit.
    const off_t length = (off_t{1} << 32) + 4099;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string head = PatternBytes(5000), tail = PatternBytes(777);
    // Only the first 5000 and the last 777 bytes are written; the gap between them reads back as
    // zeros.
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), length - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);

    std::string digest;
    int64_t size = 0;
    ASSERT_TRUE(FileMd5(path, digest, size));
    EXPECT_EQ(size, static_cast<int64_t>(length));
    EXPECT_EQ(digest, Md5sumOf(path));
}

}  // namespace
