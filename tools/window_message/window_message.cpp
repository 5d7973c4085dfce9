// window_message CLASS MESSAGE [WPARAM [LPARAM]] [--post] [--timeout MS]
// window_message --describe MESSAGE
// Sends (or posts) a window message to the first window of a class, front to back, and says what it sent
// (the message's name and what it does, for the launcher's and the game client's messages) and what the
// handler answered. With --describe it only says what the message does. Numbers are decimal or 0x
// hexadecimal. Exit codes: 0 answered (or posted), 1 no window of that class, 2 no answer, 64 wrong usage.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_directory.h"
#include "tools/window_message/message_names.h"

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
    std::fprintf(stderr,
                 "usage: window_message CLASS MESSAGE [WPARAM [LPARAM]] [--post] [--timeout MS]\n"
                 "       window_message --describe MESSAGE\n");
    return kUsageError;
}

// "2026 (MSG_SHOW_WINDOW: show and raise ...)", or the number alone for one neither side uses.
std::string Described(uint64_t message) {
    const MessageMeaning meaning = MeaningOf(message);
    std::string text = std::to_string(message);
    if (!meaning.name.empty()) text += " (" + meaning.name + ": " + meaning.does + ")";
    return text;
}

// The launcher's windows answer 0 to every message they take; what they do shows on the screen, and answers
// to the game client go back as messages of their own.
std::string Answer(uint64_t result) {
    return "it answered " + std::to_string(result) +
           (result == 0 ? " (done; the launcher answers 0 to what it takes)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--describe") {
        std::optional<uint64_t> message = ParseNumber(argv[2]);
        if (!message) return Usage();
        std::printf("%s\n", Described(*message).c_str());
        return 0;
    }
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
    const std::string what = "message " + Described(*numbers[0]) + " with wParam " + std::to_string(*numbers[1]) +
                             " and lParam " + std::to_string(*numbers[2]) + " to the first window of class " +
                             positional[0];
    if (post) {
        if (!platform::PostWindowMessage(window, *numbers[0], *numbers[1], *numbers[2])) return 2;
        std::printf("posted %s; no answer is waited for\n", what.c_str());
        return 0;
    }
    std::optional<uint64_t> result = platform::SendWindowMessage(window, *numbers[0], *numbers[1], *numbers[2],
                                                                 std::chrono::milliseconds(timeoutMs));
    if (!result) {
        std::fprintf(stderr, "sent %s; no answer within %llu ms\n", what.c_str(),
                     static_cast<unsigned long long>(timeoutMs));
        return 2;
    }
    std::printf("sent %s; %s\n", what.c_str(), Answer(*result).c_str());
    return 0;
}
