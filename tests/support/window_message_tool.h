#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// tools/window_message with the arguments; its exit code (-1 when it could not run) and its output.
struct CommandResult {
    int code = -1;
    std::string output;
};
CommandResult RunWindowMessage(const std::vector<std::string>& args);

// A message no window of the launcher or the game gives a meaning to.
inline constexpr uint64_t kSentinelMessage = 0x0400 + 0x3A5;

// Sends kSentinelMessage from another process to the first window of the class and waits for the answer. A
// window's process takes what other processes deliver in the order it arrived, so once this is answered,
// every message delivered to that process before it has been handled: the sentinel after a check that
// nothing (more) arrived. True when it was answered.
bool SendSentinelFromOutside(const std::string& className);

}  // namespace test
