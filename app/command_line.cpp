/*
 * Turns argv into a LaunchRequest whose mode comes from the argument count and the exact first
 * argument, and records the set_language arguments of a normal start. RecordLanguageArguments
 * reads the mode and args that ReadCommandLine filled in, so it runs on its result.
 */
#include "app/command_line.h"

#include "core/launch_options.h"
#include "util/fonts.h"

namespace {

// The original kept the text mode in a buffer of 31 characters; a longer one is ignored.
constexpr size_t kMaxTextModeLength = 31;

}  // namespace

LaunchRequest ReadCommandLine(int argc, const char* const* argv) {
    LaunchRequest request;
    // A null argv entry becomes an empty string, so later indexing of args never meets a null
    // pointer.
    for (int i = 0; i < argc; ++i) request.args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    size_t count = request.args.size();
    // Example: "launcher replace a b c" has five args and picks Replace, while "launcher replace
    // a" stays Normal.
    if (count == 5 && request.args[1] == "replace") {
        request.mode = LaunchMode::Replace;
    } else if (count == 3 && request.args[1] == "make_version") {
        request.mode = LaunchMode::MakeVersion;
    }
    return request;
}

void RecordLanguageArguments(const LaunchRequest& request) {
    const std::vector<std::string>& args = request.args;
    if (request.mode != LaunchMode::Normal || (args.size() != 3 && args.size() != 4) || args[1] != "set_language") {
        return;
    }
    if (!args[2].empty()) SetLanguageOverride(args[2]);
    // A text mode of 32 characters or more is dropped while the language code is still recorded.
    if (args.size() == 4 && !args[3].empty() && args[3].size() <= kMaxTextModeLength) SetTextRenderOption(args[3]);
}
