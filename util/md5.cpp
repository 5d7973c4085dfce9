/*
 * Computes MD5 digests as lowercase hex text, over a memory buffer, an open std::ifstream, or a
 * file named by path. Md5Context holds the four-word chaining state, a 64-bit count of bits taken
 * in, and up to 63 bytes of a partial block. Update compresses whole 64-byte blocks and buffers
 * the rest, and Finalize pads, appends the bit count and writes the digest that HexDigest reads.
 * Each free function drives one context through Update, then Finalize, then HexDigest.
 */
#include "util/md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "util/files.h"

namespace {

// The word loads and stores below handle only these two byte orders; any other native order stops
// the build.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// Message words are read little-endian whatever the host order; memcpy avoids unaligned access,
// and a big-endian host swaps the bytes.
inline uint32_t LoadLittle(const unsigned char* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

inline void StoreLittle(unsigned char* p, uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    std::memcpy(p, &word, 4);
}

// Every caller passes s between 4 and 23, so neither shift reaches 32.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The four round functions in forms that need the fewest operations; G's two terms never share a bit, so
// they are added separately.
#define MD5_F(a, b, c, d, x, s, k) a = b + Rotl(a + (d ^ (b & (c ^ d))) + x + k, s)
#define MD5_G(a, b, c, d, x, s, k) a = b + Rotl(a + ((~d) & c) + (d & b) + x + k, s)
#define MD5_H(a, b, c, d, x, s, k) a = b + Rotl(a + (b ^ c ^ d) + x + k, s)
#define MD5_I(a, b, c, d, x, s, k) a = b + Rotl(a + (c ^ (b | ~d)) + x + k, s)

// Mixes one 64-byte block into state through four rounds of sixteen steps, each step updating one
// of a, b, c, d in rotating order. The results are added back to state, so each block builds on
// the ones before it.
inline void CompressBlock(uint32_t state[4], const unsigned char* block) {
    uint32_t x[16];
    // The later rounds read these words in permuted orders; the second steps by five from x[1] (1,
    // 6, 11, 0, ...).
    for (int i = 0; i < 16; ++i) x[i] = LoadLittle(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_F(a, b, c, d, x[0], 7, 0xd76aa478u);
    MD5_F(d, a, b, c, x[1], 12, 0xe8c7b756u);
    MD5_F(c, d, a, b, x[2], 17, 0x242070dbu);
    MD5_F(b, c, d, a, x[3], 22, 0xc1bdceeeu);
    MD5_F(a, b, c, d, x[4], 7, 0xf57c0fafu);
    MD5_F(d, a, b, c, x[5], 12, 0x4787c62au);
    MD5_F(c, d, a, b, x[6], 17, 0xa8304613u);
    MD5_F(b, c, d, a, x[7], 22, 0xfd469501u);
    MD5_F(a, b, c, d, x[8], 7, 0x698098d8u);
    MD5_F(d, a, b, c, x[9], 12, 0x8b44f7afu);
    MD5_F(c, d, a, b, x[10], 17, 0xffff5bb1u);
    MD5_F(b, c, d, a, x[11], 22, 0x895cd7beu);
    MD5_F(a, b, c, d, x[12], 7, 0x6b901122u);
    MD5_F(d, a, b, c, x[13], 12, 0xfd987193u);
    MD5_F(c, d, a, b, x[14], 17, 0xa679438eu);
    MD5_F(b, c, d, a, x[15], 22, 0x49b40821u);

    MD5_G(a, b, c, d, x[1], 5, 0xf61e2562u);
    MD5_G(d, a, b, c, x[6], 9, 0xc040b340u);
    MD5_G(c, d, a, b, x[11], 14, 0x265e5a51u);
    MD5_G(b, c, d, a, x[0], 20, 0xe9b6c7aau);
    MD5_G(a, b, c, d, x[5], 5, 0xd62f105du);
    MD5_G(d, a, b, c, x[10], 9, 0x02441453u);
    MD5_G(c, d, a, b, x[15], 14, 0xd8a1e681u);
    MD5_G(b, c, d, a, x[4], 20, 0xe7d3fbc8u);
    MD5_G(a, b, c, d, x[9], 5, 0x21e1cde6u);
    MD5_G(d, a, b, c, x[14], 9, 0xc33707d6u);
    MD5_G(c, d, a, b, x[3], 14, 0xf4d50d87u);
    MD5_G(b, c, d, a, x[8], 20, 0x455a14edu);
    MD5_G(a, b, c, d, x[13], 5, 0xa9e3e905u);
    MD5_G(d, a, b, c, x[2], 9, 0xfcefa3f8u);
    MD5_G(c, d, a, b, x[7], 14, 0x676f02d9u);
    MD5_G(b, c, d, a, x[12], 20, 0x8d2a4c8au);

    MD5_H(a, b, c, d, x[5], 4, 0xfffa3942u);
    MD5_H(d, a, b, c, x[8], 11, 0x8771f681u);
    MD5_H(c, d, a, b, x[11], 16, 0x6d9d6122u);
    MD5_H(b, c, d, a, x[14], 23, 0xfde5380cu);
    MD5_H(a, b, c, d, x[1], 4, 0xa4beea44u);
    MD5_H(d, a, b, c, x[4], 11, 0x4bdecfa9u);
    MD5_H(c, d, a, b, x[7], 16, 0xf6bb4b60u);
    MD5_H(b, c, d, a, x[10], 23, 0xbebfbc70u);
    MD5_H(a, b, c, d, x[13], 4, 0x289b7ec6u);
    MD5_H(d, a, b, c, x[0], 11, 0xeaa127fau);
    MD5_H(c, d, a, b, x[3], 16, 0xd4ef3085u);
    MD5_H(b, c, d, a, x[6], 23, 0x04881d05u);
    MD5_H(a, b, c, d, x[9], 4, 0xd9d4d039u);
    MD5_H(d, a, b, c, x[12], 11, 0xe6db99e5u);
    MD5_H(c, d, a, b, x[15], 16, 0x1fa27cf8u);
    MD5_H(b, c, d, a, x[2], 23, 0xc4ac5665u);

    MD5_I(a, b, c, d, x[0], 6, 0xf4292244u);
    MD5_I(d, a, b, c, x[7], 10, 0x432aff97u);
    MD5_I(c, d, a, b, x[14], 15, 0xab9423a7u);
    MD5_I(b, c, d, a, x[5], 21, 0xfc93a039u);
    MD5_I(a, b, c, d, x[12], 6, 0x655b59c3u);
    MD5_I(d, a, b, c, x[3], 10, 0x8f0ccc92u);
    MD5_I(c, d, a, b, x[10], 15, 0xffeff47du);
    MD5_I(b, c, d, a, x[1], 21, 0x85845dd1u);
    MD5_I(a, b, c, d, x[8], 6, 0x6fa87e4fu);
    MD5_I(d, a, b, c, x[15], 10, 0xfe2ce6e0u);
    MD5_I(c, d, a, b, x[6], 15, 0xa3014314u);
    MD5_I(b, c, d, a, x[13], 21, 0x4e0811a1u);
    MD5_I(a, b, c, d, x[4], 6, 0xf7537e82u);
    MD5_I(d, a, b, c, x[11], 10, 0xbd3af235u);
    MD5_I(c, d, a, b, x[2], 15, 0x2ad7d2bbu);
    MD5_I(b, c, d, a, x[9], 21, 0xeb86d391u);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

// Large reads keep the system-call count low; complete blocks are hashed straight from this buffer.
constexpr std::streamsize kReadSize = 64 * 1024;

}  // namespace

// The four starting words are MD5's standard initial values; digest_ stays zero until Finalize
// writes it.
Md5Context::Md5Context()
    : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u}, bitCount_{0, 0}, buffer_{}, digest_{} {}

void Md5Context::Update(const void* bytes, uint64_t count) {
    const auto* input = static_cast<const unsigned char*>(bytes);
    finalized_ = false;
    // held is the number of bytes already waiting in buffer_, which is the old byte count modulo
    // 64; 100 bytes so far leave 36.
    size_t held = (bitCount_[0] >> 3) & 63;
    // The two halves are joined so that adding count * 8 carries from the low word into the high
    // one.
    uint64_t bits = (static_cast<uint64_t>(bitCount_[1]) << 32 | bitCount_[0]) + (count << 3);
    bitCount_[0] = static_cast<uint32_t>(bits);
    bitCount_[1] = static_cast<uint32_t>(bits >> 32);

    // A partial block is filled first: with 36 held and 50 new bytes, 28 complete the block and
    // are compressed, and the other 22 go on below.
    if (held != 0) {
        size_t room = 64 - held;
        if (count < room) {
            std::memcpy(buffer_ + held, input, static_cast<size_t>(count));
            return;
        }
        std::memcpy(buffer_ + held, input, room);
        CompressBlock(state_, buffer_);
        input += room;
        count -= room;
    }
    // Whole blocks are compressed straight from the input. A tail of under 64 bytes goes to
    // buffer_ at offset zero, where the next call's held expects it.
    for (; count >= 64; input += 64, count -= 64) CompressBlock(state_, input);
    if (count != 0) std::memcpy(buffer_, input, static_cast<size_t>(count));
}

void Md5Context::Transform(const unsigned char* block) { CompressBlock(state_, block); }

void Md5Context::Finalize() {
    // The length is captured before padding, because the Update calls below add to bitCount_.
    unsigned char length[8];
    StoreLittle(length, bitCount_[0]);
    StoreLittle(length + 4, bitCount_[1]);
    size_t held = (bitCount_[0] >> 3) & 63;
    static const unsigned char kPadding[64] = {0x80};
    // Padding brings the data to 56 bytes modulo 64, leaving room for the 8-byte length. With 36
    // held it adds 20 bytes; with 60 held it adds 60, spilling into a second block.
    Update(kPadding, held < 56 ? 56 - held : 120 - held);
    Update(length, 8);
    for (int i = 0; i < 4; ++i) StoreLittle(digest_ + 4 * i, state_[i]);
    finalized_ = true;
}

std::string Md5Context::HexDigest() const {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (unsigned char byte : digest_) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

// Reads in kReadSize chunks until a short read; only a bad stream counts as failure, not end of
// file. The stream is closed either way, and size is reset even on failure.
bool StreamMd5(std::ifstream& stream, std::string& digest, int64_t& size) {
    size = 0;
    Md5Context context;
    char buffer[kReadSize];
    while (stream) {
        stream.read(buffer, kReadSize);
        std::streamsize got = stream.gcount();
        if (got > 0) {
            context.Update(buffer, static_cast<uint64_t>(got));
            size += got;
        }
        if (got < kReadSize) break;
    }
    bool readFailed = stream.bad();
    stream.close();
    if (readFailed) return false;
    if (!context.Finalized()) context.Finalize();
    digest = context.HexDigest();
    return true;
}

// Retries reads cut short by a signal. Digest and size are set only on success, so a failed read
// leaves both untouched.
bool FileMd5(const std::string& path, std::string& digest, int64_t& size) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    Md5Context context;
    int64_t hashed = 0;
    char buffer[kReadSize];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        context.Update(buffer, static_cast<uint64_t>(got));
        hashed += got;
    }
    ::close(fd);
    // got holds the last read's result: 0 at end of file, or negative after a failure other than
    // EINTR.
    if (got < 0) return false;
    context.Finalize();
    digest = context.HexDigest();
    size = hashed;
    return true;
}

std::string Md5OfBytes(const void* bytes, uint64_t count) {
    Md5Context context;
    context.Update(bytes, count);
    context.Finalize();
    return context.HexDigest();
}
