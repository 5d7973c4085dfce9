/*
 * Replaces a file by writing a uniquely named temporary beside it and renaming it over the target,
 * with the bytes taken either from memory or from an open descriptor read to its end. Both public
 * writers hand Replace a fill function, and Replace owns the temporary's descriptor through open,
 * permissions, fill, flush, close, rename and folder flush, keeping the first failure. Temporary
 * names carry the writer's process id, which RemoveStaleTemporaries parses back to judge whether a
 * leftover's writer could still be running.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include "platform/file_open.h"
#include "platform/process.h"

namespace platform {
namespace {

using Fill = std::function<AtomicWriteResult(int fd)>;

AtomicWriteResult Failed(AtomicWriteStep step, int error) { return {step, error}; }

// Unique among live writers: the process id tells processes apart, the counter threads and calls. A file of
// that name can only be left by a process that has ended, so it is truncated and taken over.
std::string TemporaryBeside(const std::string& target) {
    // Atomic so that calls on different threads each get their own number; for "/cfg/a.ini" in
    // process 4321 the first name is "/cfg/a.ini.tmp.4321.0".
    static std::atomic<unsigned> counter{0};
    return target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

// The folder flushed after the rename: "a.ini" gives ".", "/a.ini" gives "/", "/cfg/a.ini" gives
// "/cfg".
std::string FolderOf(const std::string& target) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : target.substr(0, slash);
}

// O_TRUNC empties a leftover of the same name, and O_NOFOLLOW refuses a symbolic link standing at
// the temporary's name.
int OpenTemporary(const std::string& temporary, const AtomicWriteOptions& options) {
    // Bits set exactly later start private, so nobody else can open the file before they are set.
    mode_t createMode = options.modeRule == ModeRule::Exact ? 0600 : options.mode;
    return OpenWithoutWaiting(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, createMode,
                              options.linkFreeRoot);
}

AtomicWriteResult SetMode(int fd, const std::string& target, const AtomicWriteOptions& options) {
    if (options.modeRule == ModeRule::Exact) {
        if (fchmod(fd, options.mode) != 0) return Failed(AtomicWriteStep::Permissions, errno);
    } else if (options.modeRule == ModeRule::TargetOrLessUmask) {
        struct stat old {};
        // Copies the target's bits, setuid, setgid and sticky included, when stat succeeds;
        // otherwise the bits stay as open made them, the mode less the umask.
        if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    }
    return {};
}

AtomicWriteResult WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return Failed(AtomicWriteStep::Write, errno);
        // A write of zero bytes for a non-empty buffer would repeat forever, so it ends the write
        // as EIO.
        if (written == 0) return Failed(AtomicWriteStep::Write, EIO);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// Returns errno or 0, so callers test it in an if-initializer.
int Sync(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// A rename is made durable by flushing a descriptor of the folder itself.
int SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = Sync(fd);
    close(fd);
    return error;
}

// Each later step runs only while result is still Ok, so the first failure is the one reported,
// and the descriptor is closed whatever happened. An empty target fails at Open before any file is
// made.
AtomicWriteResult Replace(const std::string& target, const AtomicWriteOptions& options, const Fill& fill) {
    if (target.empty()) return Failed(AtomicWriteStep::Open, ENOENT);
    const std::string temporary = TemporaryBeside(target);
    int fd = OpenTemporary(temporary, options);
    if (fd < 0) return Failed(AtomicWriteStep::Open, errno);
    AtomicWriteResult result = SetMode(fd, target, options);
    if (result.Ok()) result = fill(fd);
    if (result.Ok() && options.durability != Durability::None) {
        if (int error = Sync(fd)) result = Failed(AtomicWriteStep::Flush, error);
    }
    if (close(fd) != 0 && result.Ok()) result = Failed(AtomicWriteStep::Close, errno);
    if (result.Ok() && rename(temporary.c_str(), target.c_str()) != 0) {
        result = Failed(AtomicWriteStep::Rename, errno);
    }
    // Any failure up to the rename removes the temporary, leaving the target's old bytes.
    if (!result.Ok()) {
        unlink(temporary.c_str());
        return result;
    }
    if (options.durability == Durability::FileAndFolder) {
        if (int error = SyncFolder(FolderOf(target))) return Failed(AtomicWriteStep::FolderFlush, error);
    }
    return result;
}

// The writer's process id in a temporary's name "<target>.tmp.<pid>.<n>", or 0 when the name is none or its
// target is not among the targets given.
pid_t TemporaryWriter(const std::string& name, const std::vector<std::string>& targets) {
    // The greedy first group takes the longest target: "a.ini.tmp.4321.7" gives target "a.ini" and
    // writer 4321. Nine digits at most keep stol within pid_t.
    static const std::regex pattern(R"((.+)\.tmp\.([0-9]{1,9})\.[0-9]+)");
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) return 0;
    if (!targets.empty() && std::find(targets.begin(), targets.end(), match[1].str()) == targets.end()) return 0;
    return static_cast<pid_t>(std::stol(match[2].str()));
}

// False lets the temporary go: the writer is dead, runs another program, or started more than two
// seconds after the last write, so its id was taken over. A file written at 10:00:00 is kept for a
// matching process started at 10:00:01.5.
bool WriterMayBeRunning(pid_t pid, std::chrono::system_clock::time_point lastWritten,
                        const std::vector<std::string>& writerPrograms) {
    if (!ProcessAlive(pid)) return false;
    const std::string executable = ProcessExecutable(pid);
    if (executable.empty()) return true;
    const std::string program = std::filesystem::path(executable).filename().string();
    if (std::find(writerPrograms.begin(), writerPrograms.end(), program) == writerPrograms.end()) return false;
    const std::optional<std::chrono::system_clock::time_point> started = ProcessStartTime(pid);
    // The start time is known to about a second.
    return !started || *started <= lastWritten + std::chrono::seconds(2);
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& writerPrograms,
                           const std::vector<std::string>& targets) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return 0;
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        const pid_t writer = TemporaryWriter(entry.path().filename().string(), targets);
        struct stat info {};
        // lstat, so a link or folder named like a temporary is skipped; only regular files are
        // removed.
        if (writer == 0 || lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::chrono::system_clock::time_point lastWritten(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (!WriterMayBeRunning(writer, lastWritten, writerPrograms) && unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

AtomicWriteResult WriteFileAtomically(const std::string& target, std::string_view bytes,
                                      const AtomicWriteOptions& options) {
    return Replace(target, options, [bytes](int fd) { return WriteAll(fd, bytes); });
}

AtomicWriteResult CopyFileAtomically(int sourceFd, const std::string& target, const AtomicWriteOptions& options) {
    return Replace(target, options, [sourceFd](int fd) {
        // One 64 KiB buffer for every piece; reading starts at the source's current offset and
        // stops at end of file.
        std::string buffer(1 << 16, '\0');
        while (true) {
            ssize_t got = read(sourceFd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Failed(AtomicWriteStep::Read, errno);
            if (got == 0) return AtomicWriteResult{};
            AtomicWriteResult written = WriteAll(fd, std::string_view(buffer.data(), static_cast<size_t>(got)));
            if (!written.Ok()) return written;
        }
    });
}

}  // namespace platform
