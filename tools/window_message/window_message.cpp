// window_message CLASS MESSAGE [WPARAM [LPARAM]] [--post] [--timeout MS]
// Sends (or posts) a window message to the first window of a class, front to back, and prints the
// handler's result. Numbers are decimal or 0x hexadecimal. Exit codes: 0 answered (or posted), 1 no
// window of that class, 2 no answer, 64 wrong usage.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_directory.h"

namespace {

constexpr int kUsageError = 64;

std::optional<uint64_t> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || text[0] == '-') return std::nullopt;
    return value;
}

int Usage() {
    std::fprintf(stderr, "usage: window_message CLASS MESSAGE [WPARAM [LPARAM]] [--post] [--timeout MS]\n");
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    bool post = false;
    uint64_t timeoutMs = 10000;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--post") {
            post = true;
        } else if (argument == "--timeout" && i + 1 < argc) {
            std::optional<uint64_t> value = ParseNumber(argv[++i]);
            if (!value) return Usage();
            timeoutMs = *value;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 2 || positional.size() > 4) return Usage();
    std::optional<uint64_t> numbers[3] = {ParseNumber(positional[1]), uint64_t{0}, uint64_t{0}};
    for (size_t i = 2; i < positional.size(); ++i) numbers[i - 1] = ParseNumber(positional[i]);
    for (const auto& number : numbers) {
        if (!number) return Usage();
    }

    platform::WindowHandle window = platform::FindWindowByClass(positional[0]);
    if (window == platform::kNoWindow) {
        std::fprintf(stderr, "no window of class %s\n", positional[0].c_str());
        return 1;
    }
    if (post) {
        if (!platform::PostWindowMessage(window, *numbers[0], *numbers[1], *numbers[2])) return 2;
        std::printf("posted\n");
        return 0;
    }
    std::optional<uint64_t> result = platform::SendWindowMessage(window, *numbers[0], *numbers[1], *numbers[2],
                                                                 std::chrono::milliseconds(timeoutMs));
    if (!result) {
        std::fprintf(stderr, "no answer\n");
        return 2;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(*result));
    return 0;
}
