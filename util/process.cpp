/*
 * Turns an argument text into an argument vector by command-line quoting rules and starts a
 * program detached through the platform layer. RunProgram strips one outer pair of quotes from the
 * program, splits the arguments with SplitCommandLine and hands both, with the working folder, to
 * StartDetachedProcess.
 */
#include "util/process.h"

#include "platform/process.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program text without the double quotes a caller puts around a path that can hold blanks.
std::string Unquoted(const std::string& program) {
    if (program.size() >= 2 && program.front() == '"') {
        size_t closing = program.find('"', 1);
        // Everything after the closing quote is dropped: "\"/a b/x\" -q" gives "/a b/x".
        if (closing != std::string::npos) return program.substr(1, closing - 1);
    }
    return program;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    // inArgument lets an empty quoted pair "" still yield an empty argument, while runs of blanks
    // yield none.
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (IsBlank(c) && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            size_t end = text.find_first_not_of('\\', i);
            size_t run = (end == std::string::npos ? text.size() : end) - i;
            // Trace a\\\"b (three backslashes, then a quote): run 3 is before a quote, so one
            // backslash is kept and the odd one makes the quote literal, giving a\"b.
            bool beforeQuote = i + run < text.size() && text[i + run] == '"';
            if (!beforeQuote) {
                // Backslashes not followed by a quote are kept as they are, so a\\b keeps both.
                current.append(run, '\\');
                i += run;
                continue;
            }
            // Backslashes before a quote: each pair gives one; an odd one makes the quote literal.
            current.append(run / 2, '\\');
            i += run;
            if (run % 2 == 1) {
                current.push_back('"');
                ++i;
            }
            continue;
        }
        if (c == '"') {
            // The quote itself is never kept; blanks read while quoted stay inside the argument.
            quoted = !quoted;
        } else {
            current.push_back(c);
        }
        ++i;
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

bool RunProgram(const std::string& program, const std::string& arguments, const std::string& workingFolder) {
    std::string executable = Unquoted(program);
    // A program of just "\"\"" unquotes to empty and is refused before any spawn.
    if (executable.empty()) return false;
    platform::SpawnOptions options;
    options.workingDir = workingFolder;
    return platform::StartDetachedProcess(executable, SplitCommandLine(arguments), options);
}
