/*
 * Finds processes by reading /proc. ProcessesRunning compares each numeric entry's exe link with
 * the canonical path of an executable. ChildrenRunningWith walks the children lists of this
 * process's threads and searches each child's command line. The End and Wait helpers repeat these
 * scans through WaitFor until they come up empty.
 */
#include "tests/support/processes.h"

#include <signal.h>

#include <sstream>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace test {
namespace fs = std::filesystem;

namespace {

// "123" passes; "" and "self" do not.
bool IsNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// Every thread of this process has its own list of the children it started.
std::vector<pid_t> ChildrenOfThisProcess() {
    std::vector<pid_t> children;
    std::error_code error;
    // The error is ignored: an unreadable folder yields no children.
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::istringstream list(TempDir::Read(task.path() / "children"));
        // Each children file holds process ids separated by blanks.
        for (pid_t pid = 0; list >> pid;) children.push_back(pid);
    }
    return children;
}

}  // namespace

std::vector<pid_t> ProcessesRunning(const fs::path& executable) {
    std::vector<pid_t> found;
    std::error_code error;
    // Canonical, so it matches the resolved path the kernel shows in each exe link.
    fs::path wanted = fs::weakly_canonical(executable, error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename();
        if (!IsNumber(name)) continue;
        std::error_code linkError;
        fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        // Entries whose link cannot be read are skipped.
        if (!linkError && exe == wanted && platform::ProcessAlive(std::stoi(name))) found.push_back(std::stoi(name));
    }
    return found;
}

void EndProcessesRunning(const fs::path& executable) {
    // SIGTERM first; whatever is still there once WaitFor returns gets SIGKILL, with no further
    // wait.
    for (pid_t pid : ProcessesRunning(executable)) kill(pid, SIGTERM);
    WaitFor([&] { return ProcessesRunning(executable).empty(); });
    for (pid_t pid : ProcessesRunning(executable)) kill(pid, SIGKILL);
}

std::vector<pid_t> ChildrenRunningWith(const std::string& argument) {
    std::vector<pid_t> found;
    for (pid_t pid : ChildrenOfThisProcess()) {
        // cmdline separates arguments with NUL bytes, so a search without NUL matches inside one
        // argument.
        std::string commandLine = TempDir::Read("/proc/" + std::to_string(pid) + "/cmdline");
        if (commandLine.find(argument) != std::string::npos && platform::ProcessAlive(pid)) found.push_back(pid);
    }
    return found;
}

bool WaitForChildrenWith(const std::string& argument) {
    return WaitFor([&] { return ChildrenRunningWith(argument).empty(); });
}

}  // namespace test
