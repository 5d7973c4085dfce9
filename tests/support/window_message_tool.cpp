/*
 * Runs the window_message tool as a child process and captures its exit code and output through a
 * file in a throwaway folder; the sentinel helper is built on it.
 */
#include "tests/support/window_message_tool.h"

#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace test {

CommandResult RunWindowMessage(const std::vector<std::string>& args) {
    TempDir out;
    std::vector<std::string> argv = {std::string(LAUNCHER_BINARY_DIR) + "/tools/window_message/window_message"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult result;
    result.code = RunProgram(argv, (out.Path() / "out.txt").string());
    // The output is read before out is destroyed, because its destructor deletes the file.
    result.output = TempDir::Read(out.Path() / "out.txt");
    return result;
}

bool SendSentinelFromOutside(const std::string& className) {
    // Only exit code 0 counts as answered.
    return RunWindowMessage({className, std::to_string(kSentinelMessage)}).code == 0;
}

}  // namespace test
