// MD5 of one file: the launcher's Md5Context and OpenSSL's MD5 over the same bytes in memory, taking turns
// round after round, then StreamMd5 over the file as the launcher reads it. Prints one line per party:
// "<party> <median seconds> <MiB/s> <digest>".
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "util/md5.h"

namespace {

// The launcher hashes in reads of this size (the engine's slices are larger); both parties get the same calls.
constexpr size_t kPieceBytes = 64 * 1024;

std::string Hex(const unsigned char* digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 15]);
    }
    return text;
}

std::string OwnMd5(const std::vector<char>& bytes) {
    Md5Context context;
    for (size_t at = 0; at < bytes.size(); at += kPieceBytes) {
        context.Update(bytes.data() + at, std::min(kPieceBytes, bytes.size() - at));
    }
    context.Finalize();
    return context.HexDigest();
}

std::string OpenSslMd5(const std::vector<char>& bytes) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (size_t at = 0; at < bytes.size(); at += kPieceBytes) {
        EVP_DigestUpdate(context, bytes.data() + at, std::min(kPieceBytes, bytes.size() - at));
    }
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return Hex(digest);
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Print(const char* party, double seconds, size_t bytes, const std::string& digest) {
    std::printf("%-10s %.3f %.1f %s\n", party, seconds, static_cast<double>(bytes) / (1 << 20) / seconds,
                digest.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream input(argv[1], std::ios::binary);
    if (input.fail()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string own;
    std::string openssl;
    std::vector<double> ownSeconds;
    std::vector<double> opensslSeconds;
    for (int round = 0; round < rounds; ++round) {
        // Each round in the other order, so that neither party always runs on a warmer core.
        const bool ownFirst = round % 2 == 0;
        if (ownFirst) ownSeconds.push_back(Seconds([&] { own = OwnMd5(bytes); }));
        opensslSeconds.push_back(Seconds([&] { openssl = OpenSslMd5(bytes); }));
        if (!ownFirst) ownSeconds.push_back(Seconds([&] { own = OwnMd5(bytes); }));
    }
    std::string streamed;
    int64_t size = 0;
    std::ifstream stream(argv[1], std::ios::binary);
    const double streamSeconds = Seconds([&] { StreamMd5(stream, streamed, size); });
    Print("Md5Context", Median(ownSeconds), bytes.size(), own);
    Print("OpenSSL", Median(opensslSeconds), bytes.size(), openssl);
    Print("StreamMd5", streamSeconds, static_cast<size_t>(size), streamed);
    return own == openssl && own == streamed ? 0 : 3;
}
