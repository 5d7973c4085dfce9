#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

// The processes whose executable is exactly this file.
std::vector<pid_t> ProcessesRunning(const std::filesystem::path& executable);
// Ends them and waits until they are gone.
void EndProcessesRunning(const std::filesystem::path& executable);

// The live children of this process whose command line holds `argument` (a script's path, say).
std::vector<pid_t> ChildrenRunningWith(const std::string& argument);
// Waits until every such child has ended: what they were started to do is done by then.
bool WaitForChildrenWith(const std::string& argument);

}  // namespace test
