#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/disk_space.h"
#include "platform/file_open.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

// A regular file, or a symbolic link that leads to one. Links to folders, devices and pipes are left out: a
// pipe would block the hashing that follows every listing.
bool IsListableFile(const fs::directory_entry& entry) {
    std::error_code ec;
    fs::file_status own = entry.symlink_status(ec);
    if (ec) return false;
    if (fs::is_regular_file(own)) return true;
    if (!fs::is_symlink(own)) return false;
    return fs::is_regular_file(entry.status(ec)) && !ec;
}

bool IsRealFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    return fs::is_directory(entry.symlink_status(ec)) && !ec;
}

// The listing prefix of a folder. An empty path has none: it would otherwise name the file-system root.
std::optional<std::string> FolderPrefix(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    return NormalizePath(folder, true);
}

// Replaces text by the rest of the stream and closes it; false when a read failed (a folder, an I/O error).
bool ReadRest(std::ifstream& stream, std::string& text) {
    std::string bytes;
    char buffer[64 * 1024];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<size_t>(stream.gcount()));
    }
    bool ok = !stream.bad();
    stream.close();
    text = std::move(bytes);
    return ok;
}

// The rest of an open file; false when a read fails.
bool ReadAll(int fd, std::string& bytes) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// A regular file reached without a link below the launcher's folder: what a move may take.
bool IsPlainFile(const std::string& path) {
    struct stat info {};
    return !LinkOnTheWay(path) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder path names, for the calls that work on the name inside it.
std::string ParentOf(const std::string& path) {
    std::string folder;
    std::string name;
    return SplitPath(NormalizePath(path, false), folder, name) ? folder : std::string();
}

bool Identity(const std::string& path, struct stat& info) { return !path.empty() && ::stat(path.c_str(), &info) == 0; }

fs::path ResolvedPath(const std::string& path) {
    std::error_code ec;
    // Not normalised before it is resolved: ".." after a symbolic link leads out of the link's target.
    const fs::path absolute = fs::absolute(NormalizePath(path, false), ec);
    if (ec) return fs::path(NormalizePath(path, false)).lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

bool LiesWithinText(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

int ListFilesRecursive(const std::string& folder, std::vector<std::string>& files, std::vector<std::string> skipNames) {
    std::optional<std::string> listed = FolderPrefix(folder);
    if (!listed) return -1;
    const std::string& prefix = *listed;
    std::error_code ec;
    fs::directory_iterator it(prefix, ec);
    if (ec) return -1;
    std::vector<std::string> subfolders;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (IsRealFolder(*it)) {
            if (std::find(skipNames.begin(), skipNames.end(), name) == skipNames.end())
                subfolders.push_back(prefix + name);
        } else if (IsListableFile(*it)) {
            files.push_back(prefix + name);
        }
    }
    for (const std::string& subfolder : subfolders) ListFilesRecursive(subfolder, files, skipNames);
    return static_cast<int>(files.size());
}

int ListSubfolders(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::optional<std::string> prefix = FolderPrefix(folder);
    if (!prefix) return -1;
    std::error_code ec;
    fs::directory_iterator it(*prefix, ec);
    if (ec) return -1;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (IsRealFolder(*it)) names.push_back(it->path().filename().string());
    }
    return static_cast<int>(names.size());
}

bool ReadStreamToString(std::ifstream& stream, std::string& text) {
    ReadRest(stream, text);
    return true;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    return platform::OpenWithoutWaiting(path, flags, mode, GetBaseDir());
}

int OpenForFlush(const std::string& path) {
    return platform::OpenWithoutWaiting(path, O_RDONLY, 0, GetBaseDir(), platform::OpenKind::RegularFileOrFolder);
}

bool CanReadFile(const std::string& path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool LinkOnTheWay(const std::string& path) { return platform::LinkBelowRoot(path, GetBaseDir()); }

bool ReadTextFile(const std::string& path, std::string& text) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    std::string bytes;
    const bool read = ReadAll(fd, bytes);
    ::close(fd);
    if (!read) return false;
    text = std::move(bytes);
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text);
    return ::close(fd) == 0 && written;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    platform::AtomicWriteOptions options;
    options.durability = platform::Durability::FileAndFolder;
    options.modeRule = platform::ModeRule::TargetOrLessUmask;
    options.mode = 0644;
    options.linkFreeRoot = GetBaseDir();
    return platform::WriteFileAtomically(path, bytes, options).Ok();
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    const std::string folder = NormalizePath(path, false);
    if (LinkOnTheWay(folder)) return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    return DirectoryExists(folder);
}

void DeleteDirectoryTree(const std::string& path) {
    std::optional<std::string> prefix = FolderPrefix(path);
    if (!prefix) return;
    std::error_code ec;
    std::string folder = NormalizePath(path, false);
    if (LinkOnTheWay(ParentOf(folder))) return;
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        fs::remove(folder, ec);
        return;
    }
    fs::directory_iterator it(*prefix, ec);
    if (ec) return;
    bool listedAll = true;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            listedAll = false;
            break;
        }
        std::error_code ignored;
        if (IsRealFolder(*it)) {
            DeleteDirectoryTree(it->path().string());
        } else {
            fs::remove(it->path(), ignored);
        }
    }
    if (listedAll) fs::remove(folder, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool SameFileBytes(const std::string& first, const std::string& second) {
    const int a = OpenRegularFile(first, O_RDONLY);
    const int b = a < 0 ? -1 : OpenRegularFile(second, O_RDONLY);
    struct stat one {};
    struct stat two {};
    bool same = b >= 0 && ::fstat(a, &one) == 0 && ::fstat(b, &two) == 0 && one.st_size == two.st_size;
    std::vector<char> left(1 << 16);
    std::vector<char> right(1 << 16);
    while (same) {
        // Regular files give whole pieces until their end.
        const ssize_t got = ::read(a, left.data(), left.size());
        const ssize_t other = got > 0 ? ::read(b, right.data(), static_cast<size_t>(got)) : got;
        same = got >= 0 && other == got && std::equal(left.begin(), left.begin() + got, right.begin());
        if (got == 0) break;
    }
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    return same;
}

bool SameFileAt(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat two {};
    return Identity(first, one) && Identity(second, two) && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool LiesInFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    fs::path at = ResolvedPath(path);
    struct stat container {};
    // A folder that does not exist has no identity: its absolute path text, symbolic links resolved where they
    // exist, is all there is to compare.
    if (!Identity(NormalizePath(folder, false), container)) return LiesWithinText(at, ResolvedPath(folder));
    // path, or the nearest existing folder above it, and each folder above that, against folder's device and inode.
    for (;;) {
        struct stat info {};
        if (Identity(at.string(), info) && info.st_dev == container.st_dev && info.st_ino == container.st_ino) {
            return true;
        }
        if (!at.has_relative_path()) return false;
        at = at.parent_path();
    }
}

bool HoldsNonFile(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status);
}

bool CopyFileOver(const std::string& source, const std::string& target, bool program) {
    int from = OpenRegularFile(source, O_RDONLY);
    if (from < 0) return false;
    struct stat sourceInfo {};
    if (::fstat(from, &sourceInfo) != 0) {
        ::close(from);
        return false;
    }
    mode_t mode = (sourceInfo.st_mode & 0777) | S_IRUSR | S_IWUSR;
    if (program) mode |= S_IXUSR | ((mode & S_IRGRP) ? S_IXGRP : 0) | ((mode & S_IROTH) ? S_IXOTH : 0);
    // Copy beside the target and rename over it: the target is never seen half written, and a running
    // program's file can be replaced.
    platform::AtomicWriteOptions options;
    options.durability = platform::Durability::FileAndFolder;
    options.modeRule = platform::ModeRule::Exact;
    options.mode = mode;
    options.linkFreeRoot = GetBaseDir();
    bool ok = platform::CopyFileAtomically(from, target, options).Ok();
    ::close(from);
    return ok;
}

MoveOutcome MoveFileInPlace(const std::string& source, const std::string& target) {
    // Copied out under this name, the source can never be the target under another name whose identity the file
    // system does not show (a case-folding disk through FUSE, seen through a second mount): the copy's rename
    // cannot replace it, and its delete takes only what the name holds. A move cut short left the source here.
    const std::string aside = source + ".moving";
    if (!FileExists(source) && FileExists(aside) && ::rename(aside.c_str(), source.c_str()) != 0) {
        return MoveOutcome::Failed;
    }
    if (!IsPlainFile(source) || LinkOnTheWay(ParentOf(target))) return MoveOutcome::Failed;
    if (SameFileAt(source, target)) {
        // One name reached through a second name of its folder: a move would take the only copy. Two names in two
        // folders (a move that a power cut half took back leaves both): the target holds the file already.
        if (SameFileAt(ParentOf(source), ParentOf(target))) return MoveOutcome::Failed;
        return DeleteFileAt(source) ? MoveOutcome::Renamed : MoveOutcome::Failed;
    }
    if (::rename(source.c_str(), target.c_str()) == 0) return MoveOutcome::Renamed;
    if (errno != EXDEV || ::rename(source.c_str(), aside.c_str()) != 0) return MoveOutcome::Failed;
    if (CopyFileOver(aside, target) && DeleteFileAt(aside)) return MoveOutcome::Copied;
    (void)::rename(aside.c_str(), source.c_str());
    return MoveOutcome::Failed;
}

bool MoveFileOver(const std::string& source, const std::string& target) {
    return MoveFileInPlace(source, target) != MoveOutcome::Failed;
}

// A link in the file's own place is removed as a link: only the folders on the way must be the launcher's own.
bool DeleteFileAt(const std::string& path) {
    if (LinkOnTheWay(ParentOf(path))) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool GetDiskSpace(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes) {
    return platform::GetDiskSpace(path, totalBytes, freeBytes);
}
