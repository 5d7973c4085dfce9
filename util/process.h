#pragma once

#include <string>
#include <vector>

// Starts program without waiting for it and keeps nothing of it. program may be written in double quotes (a
// path that can hold blanks); arguments is split into an argument vector as a command line is (blanks separate,
// double quotes group, \" is a literal quote); no shell ever sees either. An empty workingFolder keeps the
// launcher's current folder. False when nothing was started (empty program, or the start failed).
bool RunProgram(const std::string& program, const std::string& arguments, const std::string& workingFolder);

// Splits a command-line text into its arguments by the rules above.
std::vector<std::string> SplitCommandLine(const std::string& text);
