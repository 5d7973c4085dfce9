#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test {

// Bytes that look random and are the same for the same seed: file contents whose every byte counts, and whose
// size and seed alone name them again on the other side of a transfer.
inline std::string MakeBytes(std::size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace test
