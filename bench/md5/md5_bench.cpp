// Hashes one file with StreamMd5 and prints "<digest> <seconds> <MiB/s>".
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "util/md5.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream stream(argv[1], std::ios::binary);
    if (stream.fail()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::string digest;
    int64_t size = 0;
    auto start = std::chrono::steady_clock::now();
    bool ok = StreamMd5(stream, digest, size);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "read error\n");
        return 1;
    }
    std::printf("%s %.3f %.1f\n", digest.c_str(), seconds, static_cast<double>(size) / (1 << 20) / seconds);
    return 0;
}
