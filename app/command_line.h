#pragma once

#include <string>
#include <vector>

// What a start is asked to do, chosen by the argument count and the first argument (exact case).
enum class LaunchMode {
    Normal,       // also for "set_language"
    Replace,      // "replace" source target program: the second-stage run
    MakeVersion,  // "make_version" version: write launcher_version_map.txt
};

struct LaunchRequest {
    LaunchMode mode = LaunchMode::Normal;
    std::vector<std::string> args;  // the whole vector; args[0] is the program
};

LaunchRequest ReadCommandLine(int argc, const char* const* argv);

// "set_language" code [text mode]: records the code for the language choice and the text mode for
// the font rendering, each when it is not empty. Any other request records nothing.
void RecordLanguageArguments(const LaunchRequest& request);
