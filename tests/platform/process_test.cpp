/*
 * Checks how the platform process functions start, wait for and inspect child processes, using the
 * peer program as the child. The peer's first argument picks what it does. In "args" mode it
 * writes its program path, its working folder and then its remaining arguments to a file, which
 * the test decodes with peer::DecodeFields. In "lock" mode it keeps running until killed, and an
 * unknown mode makes it exit with 2. SpawnProcess returns a pid that WaitProcess then reaps.
 * StartDetachedProcess instead reports the child's end through a callback.
 */
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "tests/platform/peer_protocol.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/processes.h"
#include "tests/support/wait.h"

namespace {

using platform_test::PeerPath;
using platform_test::WaitForFile;

// Each value must come back as one unchanged argument: empty strings, runs of spaces, quotes,
// backslashes, shell characters, a tab and non-ASCII text. This shows that nothing splits or
// expands the arguments between SpawnProcess and the child.
TEST(ProcessTest, EveryArgumentReachesTheChildExactly) {
    test::TempDir temp;
    std::string out = temp / "args.out";
    std::vector<std::string> given = {"",  "two words", "  ",        "quote\"d", "back\\slash", "$HOME",
                                      "*", "'single'",  "tab\there", "ünïcode",  "-",           ""};
    std::vector<std::string> args = {"args", out};
    args.insert(args.end(), given.begin(), given.end());
    std::optional<pid_t> pid = platform::SpawnProcess(PeerPath(), args);
    ASSERT_TRUE(pid);
    EXPECT_EQ(platform::WaitProcess(*pid, test::WaitLimit()), 0);
    std::vector<std::string> fields = peer::DecodeFields(test::TempDir::Read(out));
    // The peer puts two fields before the arguments, its program path and its working folder, so
    // 12 given values decode to 14 fields and the comparison skips the first two.
    ASSERT_EQ(fields.size(), given.size() + 2);
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.end()), given);
}

// The program sits in a folder whose name has a space and has no run bits when it is started, as
// after a download.
TEST(ProcessTest, WorkingFolderAndRunBitAreGiven) {
    test::TempDir temp;
    std::filesystem::create_directories(temp.Path() / "game folder");
    std::string program = temp / "game folder/VOSK.exe";
    std::filesystem::copy_file(PeerPath(), program);
    chmod(program.c_str(), 0644);  // as a download leaves it

    std::string out = temp / "args.out";
    platform::SpawnOptions options;
    options.workingDir = temp / "game folder";
    std::optional<pid_t> pid =
        platform::SpawnProcess(program, {"args", out, "d41d8cd98f00b204e9800998ecf8427e"}, options);
    ASSERT_TRUE(pid);
    EXPECT_EQ(platform::WaitProcess(*pid, test::WaitLimit()), 0);
    std::vector<std::string> fields = peer::DecodeFields(test::TempDir::Read(out));
    ASSERT_EQ(fields.size(), 3u);
    // Both sides are made canonical, so the same file reached by a different spelling of its path
    // still compares equal.
    EXPECT_EQ(std::filesystem::canonical(fields[0]), std::filesystem::canonical(program));
    EXPECT_EQ(std::filesystem::canonical(fields[1]), std::filesystem::canonical(options.workingDir));
    EXPECT_EQ(fields[2], "d41d8cd98f00b204e9800998ecf8427e");
    struct stat info {};
    ASSERT_EQ(stat(program.c_str(), &info), 0);
    // The file is 0644 before the start and 0755 after it, so SpawnProcess must have added the run
    // bits to the program file itself.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// Both "bin/peer" and "work" are relative. The program must be found from the caller's current
// folder at spawn time, not from the child's working folder, or "work/bin/peer" would be tried and
// fail.
TEST(ProcessTest, RelativeProgramIsFoundFromTheCallersFolder) {
    test::TempDir temp;
    std::filesystem::create_directories(temp.Path() / "bin");
    std::filesystem::create_directories(temp.Path() / "work");
    std::filesystem::copy_file(PeerPath(), temp.Path() / "bin/peer");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    platform::SpawnOptions options;
    options.workingDir = "work";
    std::string out = temp / "args.out";
    std::optional<pid_t> pid = platform::SpawnProcess("bin/peer", {"args", out}, options);
    // The old folder is put back before any ASSERT can return early, so a failure does not leave
    // the test binary inside a temp folder that is about to be deleted.
    std::filesystem::current_path(before);
    ASSERT_TRUE(pid);
    EXPECT_EQ(platform::WaitProcess(*pid, test::WaitLimit()), 0);
    std::vector<std::string> fields = peer::DecodeFields(test::TempDir::Read(out));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(std::filesystem::canonical(fields[1]), std::filesystem::canonical(temp.Path() / "work"));
}

// Each bad start must show up as an empty optional at once: an empty path, a missing program, or a
// working folder that does not exist. A pid whose child fails later would not pass.
TEST(ProcessTest, StartFailuresAreReported) {
    test::TempDir temp;
    EXPECT_FALSE(platform::SpawnProcess("", {}));
    EXPECT_FALSE(platform::SpawnProcess(temp / "missing.exe", {}));
    platform::SpawnOptions missingFolder;
    missingFolder.workingDir = temp / "no such folder";
    EXPECT_FALSE(platform::SpawnProcess(PeerPath(), {"args", temp / "x"}, missingFolder));
    // errno is cleared first, so the check below passes only if StartDetachedProcess itself sets
    // ENOENT.
    errno = 0;
    EXPECT_FALSE(platform::StartDetachedProcess(temp / "missing.exe", {}));
    EXPECT_EQ(errno, ENOENT) << "the reason comes with the failure";
}

// WaitProcess gives the exit code, nothing when the time limit passes first, and 128 plus the
// signal number for a killed child; SIGKILL (9) gives 137.
TEST(ProcessTest, ExitCodesAndSignalsAreReported) {
    std::optional<pid_t> bad = platform::SpawnProcess(PeerPath(), {"unknown mode"});
    ASSERT_TRUE(bad);
    EXPECT_EQ(platform::WaitProcess(*bad, test::WaitLimit()), 2);

    test::TempDir temp;
    std::optional<pid_t> holder = platform::SpawnProcess(PeerPath(), {"lock", "name", temp / "ready"});
    ASSERT_TRUE(holder);
    // The 50 ms limit runs out while the lock holder is still running, so the result is empty and
    // the child stays unreaped for the kill below.
    EXPECT_EQ(platform::WaitProcess(*holder, std::chrono::milliseconds(50)), std::nullopt);
    EXPECT_TRUE(platform::ProcessAlive(*holder));
    kill(*holder, SIGKILL);
    EXPECT_EQ(platform::WaitProcess(*holder, test::WaitLimit()), 128 + SIGKILL);
    EXPECT_FALSE(platform::ProcessAlive(*holder));
}

TEST(ProcessTest, DetachedChildRunsWithoutBeingWaitedFor) {
    test::TempDir temp;
    std::string out = temp / "args.out";
    ASSERT_TRUE(platform::StartDetachedProcess(PeerPath(), {"args", out, "x"}));
    std::vector<std::string> fields = peer::DecodeFields(WaitForFile(out));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2], "x");

    // Its end is reported with its exit code, also when it was killed.
    std::atomic<int> code{-1};
    // The callback may run on another thread, which is why code is a std::atomic; the empty braces
    // pass default SpawnOptions.
    ASSERT_TRUE(platform::StartDetachedProcess(PeerPath(), {"unknown mode"}, {}, [&](int ended) { code = ended; }));
    EXPECT_TRUE(test::WaitFor([&] { return code == 2; })) << code;
    code = -1;
    // A copy of its own, so that only this case's child is found and killed.
    const std::string copy = std::filesystem::canonical(temp.Path()).string() + "/peer copy";
    std::filesystem::copy_file(PeerPath(), copy);
    ASSERT_TRUE(platform::StartDetachedProcess(copy, {"lock", "detached", temp / "ready"}, {},
                                               [&](int ended) { code = ended; }));
    // Waiting for the ready file makes sure the copy is running before the search; searching
    // earlier could find no process to kill.
    WaitForFile(temp / "ready");
    // ProcessesRunning finds processes by their program path, which is why the copy has its own
    // canonical path.
    for (pid_t holder : test::ProcessesRunning(copy)) kill(holder, SIGKILL);
    EXPECT_TRUE(test::WaitFor([&] { return code == 128 + SIGKILL; })) << code;
}

// ExecutableFolder ends with '/', so appending the file name gives exactly ExecutablePath.
TEST(ProcessTest, ExecutablePathAndFolder) {
    const std::string& path = platform::ExecutablePath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
    std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder + "test_platform", path);
}

TEST(ProcessTest, ExecutableOfAnotherProcess) {
    test::TempDir temp;
    // The path is made canonical because ProcessExecutable is compared with it as a plain string.
    std::string copy = std::filesystem::canonical(temp.Path()).string() + "/peer copy";
    std::filesystem::copy_file(PeerPath(), copy);
    std::optional<pid_t> holder = platform::SpawnProcess(copy, {"lock", "name", temp / "ready"});
    ASSERT_TRUE(holder);
    EXPECT_EQ(platform::ProcessExecutable(*holder), copy);
    std::filesystem::remove(copy);
    // Deleting the file while the process runs does not change the reported path.
    EXPECT_EQ(platform::ProcessExecutable(*holder), copy) << "still the file it started from";
    EXPECT_EQ(platform::ProcessExecutable(getpid()), platform::ExecutablePath());
    kill(*holder, SIGKILL);
    EXPECT_EQ(platform::WaitProcess(*holder, test::WaitLimit()), 128 + SIGKILL);
    // Once WaitProcess has reaped the child, its pid names no process and the result is an empty
    // string.
    EXPECT_EQ(platform::ProcessExecutable(*holder), "");
}

TEST(ProcessTest, ProcessDeletesItsOwnExecutable) {
    test::TempDir temp;
    std::string copy = temp / "launcher_temp.exe";
    std::filesystem::copy_file(PeerPath(), copy);
    std::string out = temp / "deleted.out";
    // In "selfdelete" mode the peer deletes its own program file while running, writes "deleted"
    // to out and exits with 0.
    std::optional<pid_t> pid = platform::SpawnProcess(copy, {"selfdelete", out});
    ASSERT_TRUE(pid);
    EXPECT_EQ(platform::WaitProcess(*pid, test::WaitLimit()), 0);
    EXPECT_EQ(test::TempDir::Read(out), "deleted");
    EXPECT_FALSE(std::filesystem::exists(copy));
}

}  // namespace
