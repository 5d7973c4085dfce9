#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/peer_protocol.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using platform::AtomicWriteOptions;
using platform::AtomicWriteResult;
using platform::AtomicWriteStep;
using platform::Durability;
using platform::ModeRule;
using platform_test::PeerPath;
using platform_test::PeerProcess;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Bits(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string Record(const AtomicWriteResult& result) {
    return std::to_string(static_cast<int>(result.step)) + " " + std::to_string(result.error);
}

std::string Record(AtomicWriteStep step, int error) { return Record(AtomicWriteResult{step, error}); }

// Sets the umask for one test and gives the old one back.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(AtomicFileTest, ReplacesTheTargetWholeWithTheBitsItsRuleGives) {
    struct Case {
        const char* what;
        ModeRule rule;
        mode_t mode;
        bool oldTarget;
        mode_t expected;
    };
    const Case cases[] = {
        {"the umask applies, old bits go", ModeRule::LessUmask, 0666, true, 0644},
        {"the old target's bits stay", ModeRule::TargetOrLessUmask, 0644, true, 0600},
        {"no old target: the umask applies", ModeRule::TargetOrLessUmask, 0664, false, 0644},
        {"exact bits pass the umask", ModeRule::Exact, 0775, true, 0775},
    };
    Umask mask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string target = dir / "target";
        if (c.oldTarget) {
            dir.Write("target", std::string(100000, 'o'));
            ::chmod(target.c_str(), 0600);
        }
        AtomicWriteOptions options;
        options.modeRule = c.rule;
        options.mode = c.mode;
        ASSERT_TRUE(platform::WriteFileAtomically(target, "new", options).Ok());
        EXPECT_EQ(test::TempDir::Read(target), "new");
        EXPECT_EQ(Bits(target), c.expected);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target"});
    }
}

TEST(AtomicFileTest, CopyTakesTheRestOfAnOpenFileAndFailsWholeOnARead) {
    test::TempDir dir;
    const std::string bytes = peer::WritePattern(300000);
    dir.Write("source", bytes);
    dir.Write("target", "old");
    AtomicWriteOptions options;
    options.durability = Durability::File;

    int source = ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    ASSERT_EQ(::lseek(source, 1000, SEEK_SET), 1000);
    EXPECT_TRUE(platform::CopyFileAtomically(source, dir / "target", options).Ok());
    ::close(source);
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "target"), bytes.substr(1000));

    // A folder opens for reading but gives no bytes.
    fs::create_directory(dir.Path() / "folder");
    int folder = ::open((dir / "folder").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(Record(platform::CopyFileAtomically(folder, dir / "target", options)),
              Record(AtomicWriteStep::Read, EISDIR));
    ::close(folder);
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "target"), bytes.substr(1000));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "source", "target"}));
}

// Each failure in a process of its own, so that a file-size limit or a dropped privilege is real: the step
// and errno are reported, the old target stays as it was and no temporary is left beside it.
TEST(AtomicFileTest, AFailureAtAnyStepLeavesTheOldTargetAndNoTemporary) {
    struct Case {
        const char* what;
        const char* folder;
        bool targetIsFolder;
        size_t size;
        const char* sizeLimit;
        const char* user;
        AtomicWriteStep step;
        int error;
    };
    const Case cases[] = {
        {"a folder without write permission", "readonly", false, 100, "0", "nobody", AtomicWriteStep::Open, EACCES},
        {"a missing parent folder", "missing", false, 100, "0", "self", AtomicWriteStep::Open, ENOENT},
        {"a folder in the target's place", "taken", true, 100, "0", "self", AtomicWriteStep::Rename, EISDIR},
        // The first write is cut short at the limit; going on gives the error, not a file cut in half.
        {"a file-size limit mid-write", "limited", false, 2 << 20, "1048576", "self", AtomicWriteStep::Write, EFBIG},
    };
    test::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);  // the unprivileged peer must reach its folder
    fs::create_directory(dir.Path() / "results");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.Path() / c.folder;
        const fs::path target = folder / "target";
        if (std::string(c.folder) != "missing") {
            if (c.targetIsFolder) {
                fs::create_directories(target / "inside");
            } else {
                dir.Write(std::string(c.folder) + "/target", "old bytes");
            }
            ::chmod(folder.c_str(), std::string(c.folder) == "readonly" ? 0555 : 0755);
        }
        const std::vector<std::string> before = fs::exists(folder) ? Names(folder) : std::vector<std::string>{};
        const std::string result = (dir.Path() / "results" / c.folder).string();
        PeerProcess peer(
            {"atomicwrite", "folder", target.string(), std::to_string(c.size), result, c.sizeLimit, c.user});
        ASSERT_TRUE(peer.started());
        EXPECT_EQ(peer.Wait(), 0);
        EXPECT_EQ(test::TempDir::Read(result), Record(c.step, c.error) + "\n");
        if (!fs::exists(folder)) continue;
        EXPECT_EQ(Names(folder), before);
        if (c.targetIsFolder) {
            EXPECT_TRUE(fs::is_directory(target / "inside"));
        } else {
            const std::string kept = test::TempDir::Read(target);
            EXPECT_TRUE(kept == "old bytes") << kept.size() << " bytes in the target";
        }
    }
    ::chmod((dir.Path() / "readonly").c_str(), 0755);
}

// What reaches the disk, as the system calls of a peer under strace show it: the temporary's flush comes
// before the rename and the folder's after it, each only where the durability asks for it.
TEST(AtomicFileTest, TheFlushesAreThoseTheDurabilityAsksForInTheirOrder) {
    struct Case {
        const char* durability;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"none", {"rename"}},
        {"file", {"fsync temporary", "rename"}},
        {"folder", {"fsync temporary", "rename", "fsync folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durability);
        test::TempDir dir;
        const std::string folder = fs::canonical(dir.Path()).string();
        const std::string target = folder + "/target";
        const std::string trace = folder + "/trace.txt";
        dir.Write("target", "old bytes");
        std::optional<pid_t> strace = platform::SpawnProcess(
            "/usr/bin/strace",
            {"-f", "-qq", "-y", "-e", "trace=fsync,fdatasync,sync_file_range,rename,renameat,renameat2", "-o", trace,
             PeerPath(), "atomicwrite", c.durability, target, "200000", folder + "/result", "0", "self"},
            platform::SpawnOptions{.workingDir = "", .searchPath = false, .makeExecutable = false});
        ASSERT_TRUE(strace.has_value());
        ASSERT_EQ(platform::WaitProcess(*strace, test::WaitLimit()), 0);
        EXPECT_EQ(test::TempDir::Read(folder + "/result"), "0 0\n");
        EXPECT_TRUE(test::TempDir::Read(target) == peer::WritePattern(200000));

        std::vector<std::string> calls;
        std::istringstream lines(test::TempDir::Read(trace));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("<" + target + ".tmp.") != std::string::npos) {
                calls.push_back(line.find("fsync(") != std::string::npos ? "fsync temporary" : line);
            } else if (line.find("<" + folder + ">") != std::string::npos) {
                calls.push_back(line.find("fsync(") != std::string::npos ? "fsync folder" : line);
            } else if (line.find("\"" + target + "\")") != std::string::npos) {
                calls.push_back(line.find(" rename(") != std::string::npos ? "rename" : line);
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// The fault sweep's preload library in the peers started while it lives: it counts the peer's file calls below
// folder and fails the one numbered at (0: counts only) with the action's errno.
class FailingCall {
public:
    FailingCall(const std::string& folder, const fs::path& work, int64_t at, const char* action)
        : log_(work / "calls.txt") {
        const fs::path counter = work / "counter";
        std::ofstream(counter, std::ios::binary | std::ios::trunc) << std::string(8, '\0');
        std::ofstream(log_, std::ios::trunc).flush();
        const char* asan = std::getenv("ASAN_OPTIONS");
        asanOptions_ = asan ? asan : "";
        setenv("ASAN_OPTIONS", (asanOptions_ + ":verify_asan_link_order=0").c_str(), 1);
        setenv("LD_PRELOAD", FAULT_SHIM_LIBRARY, 1);
        setenv("FAULT_SHIM_DIRS", folder.c_str(), 1);
        setenv("FAULT_SHIM_COUNTER", counter.c_str(), 1);
        setenv("FAULT_SHIM_AT", std::to_string(at).c_str(), 1);
        setenv("FAULT_SHIM_ACTION", action, 1);
        setenv("FAULT_SHIM_LOG", log_.c_str(), 1);
        setenv("FAULT_SHIM_PROGRAMS", "platform_peer", 1);
    }
    ~FailingCall() {
        for (const char* name : {"LD_PRELOAD", "FAULT_SHIM_DIRS", "FAULT_SHIM_COUNTER", "FAULT_SHIM_AT",
                                 "FAULT_SHIM_ACTION", "FAULT_SHIM_LOG", "FAULT_SHIM_PROGRAMS"}) {
            unsetenv(name);
        }
        setenv("ASAN_OPTIONS", asanOptions_.c_str(), 1);
    }
    // The lines "<n> <pid> <kind> <path>" of the calls counted.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::istringstream lines(test::TempDir::Read(log_));
        for (std::string line; std::getline(lines, line);) calls.push_back(line);
        return calls;
    }

private:
    fs::path log_;
    std::string asanOptions_;
};

// A flush that fails fails the write: the temporary's before the rename leaves the old target, the folder's
// after it is reported although the new bytes stand there, since a power loss may still take the rename back.
TEST(AtomicFileTest, AFailedFlushOfTheTemporaryOrOfTheFolderFailsTheWrite) {
    struct Case {
        const char* what;
        bool folderFlush;  // which fsync fails: the folder's, or the temporary's
        const char* action;
        AtomicWriteStep step;
        int error;
    };
    const Case cases[] = {
        {"the folder's flush out of room", true, "enospc", AtomicWriteStep::FolderFlush, ENOSPC},
        {"the folder's flush with an I/O error", true, "eio", AtomicWriteStep::FolderFlush, EIO},
        {"the temporary's flush with an I/O error", false, "eio", AtomicWriteStep::Flush, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::TempDir work;
        const std::string folder = fs::canonical(dir.Path()).string();
        const std::string target = folder + "/target";
        const std::vector<std::string> args = {"atomicwrite", "folder", target, "5000", work / "result", "0", "self"};
        int64_t at = 0;
        {
            dir.Write("target", "old bytes");
            FailingCall counting(folder, work.Path(), 0, "count");
            PeerProcess peer(args);
            ASSERT_EQ(peer.Wait(), 0);
            for (const std::string& call : counting.Calls()) {
                std::istringstream fields(call);
                int64_t number = 0;
                std::string pid, kind, path;
                fields >> number >> pid >> kind >> path;
                if (kind == "fsync" && (path == folder) == c.folderFlush) at = number;
            }
        }
        ASSERT_GT(at, 0) << "the write made no such flush";
        dir.Write("target", "old bytes");
        {
            FailingCall failing(folder, work.Path(), at, c.action);
            PeerProcess peer(args);
            ASSERT_EQ(peer.Wait(), 0);
        }
        EXPECT_EQ(test::TempDir::Read(work / "result"), Record(c.step, c.error) + "\n");
        const bool renamed = test::TempDir::Read(target) == peer::WritePattern(5000);
        EXPECT_EQ(renamed, c.folderFlush);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target"});
    }
}

// Temporaries that ended writers left are removed; those a running writer may still fill are kept, also
// where the process id was taken over by another program or by a writer that started after the last write.
TEST(AtomicFileTest, StaleTemporariesGoAndThoseOfRunningWritersStay) {
    test::TempDir folder;
    PeerProcess ended({"lock", "stale_temporaries_ended", (folder.Path() / "ended.ready").string()});
    ASSERT_TRUE(ended.started());
    const pid_t endedPid = ended.pid();
    ASSERT_FALSE(platform_test::WaitForFile((folder.Path() / "ended.ready").string()).empty());
    ended.Kill();
    PeerProcess running({"lock", "stale_temporaries_running", (folder.Path() / "running.ready").string()});
    ASSERT_TRUE(running.started());
    ASSERT_FALSE(platform_test::WaitForFile((folder.Path() / "running.ready").string()).empty());
    fs::remove(folder.Path() / "ended.ready");
    fs::remove(folder.Path() / "running.ready");
    const std::string peerProgram = fs::path(PeerPath()).filename().string();
    const std::string own = std::to_string(getpid());
    const std::string peer = std::to_string(running.pid());
    const struct {
        std::string name;
        bool stays;
    } rows[] = {
        {"launcher_temp.exe.tmp." + std::to_string(endedPid) + ".0", false},  // its writer ended
        {"settings.json.tmp." + own + ".3", false},  // a live process, but not one of the writers
        {"map.txt.tmp." + peer + ".12", true},       // a running writer
        {"old.txt.tmp." + peer + ".1", false},       // last written before that writer started
        {"settings.json", true},
        {"notes.tmp.txt", true},
        {"x.tmp." + std::to_string(endedPid), true},
        {"x.tmp.1a.0", true},
        {".tmp." + std::to_string(endedPid) + ".0", true},
    };
    for (const auto& row : rows) folder.Write(row.name, "bytes");
    const auto hourAgo = fs::last_write_time(folder.Path() / rows[3].name) - std::chrono::hours(1);
    fs::last_write_time(folder.Path() / rows[3].name, hourAgo);
    fs::create_directory(folder.Path() / ("folder.tmp." + std::to_string(endedPid) + ".0"));
    EXPECT_EQ(platform::RemoveStaleTemporaries(folder.Path().string(), {peerProgram}), 3);
    for (const auto& row : rows) EXPECT_EQ(fs::exists(folder.Path() / row.name), row.stays) << row.name;
    EXPECT_TRUE(fs::is_directory(folder.Path() / ("folder.tmp." + std::to_string(endedPid) + ".0")));
    // Named among the writers, this process keeps the temporary it is writing.
    folder.Write("own.tmp." + own + ".0", "bytes");
    const std::string self = fs::path(platform::ExecutablePath()).filename().string();
    EXPECT_EQ(platform::RemoveStaleTemporaries(folder.Path().string(), {peerProgram, self}), 0);
    EXPECT_TRUE(fs::exists(folder.Path() / ("own.tmp." + own + ".0")));
}

}  // namespace
