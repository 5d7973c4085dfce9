#pragma once

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Appends every file below folder to files, each folder's own files first (directory order), then the walks of
// its subfolders. Entries start with NormalizePath(folder, true). Subfolders whose name equals one of skipNames
// (exactly, at every depth) are passed over; symbolic links to folders are neither listed nor entered.
// Returns the size of files, or -1 (nothing appended) when folder cannot be listed or is empty.
int ListFilesRecursive(const std::string& folder, std::vector<std::string>& files, std::vector<std::string> skipNames);

// Clears names and fills it with the bare names of the real subfolders of folder (symbolic links left out).
// Returns their number, or -1 when folder cannot be listed or is empty.
int ListSubfolders(const std::string& folder, std::vector<std::string>& names);

// Every reader and writer of files opens through here (open(2) flags and mode): the open never waits on what
// stands at path, anything but a regular file is refused, and below the launcher's own folder (paths that begin
// with GetBaseDir() and a "/") no symbolic link is followed; links the player made in the game folder are.
// The descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0644);
// The same for a flush, which takes a folder too.
int OpenForFlush(const std::string& path);
// Whether a regular file can be opened for reading at path, by the rule above.
bool CanReadFile(const std::string& path);
// Whether path lies in the launcher's own folder with a symbolic link on the way, so that no call that takes a
// path (rename, unlink, mkdir) may use it.
bool LinkOnTheWay(const std::string& path);

// Replaces text by the rest of the stream and closes it. Always true.
bool ReadStreamToString(std::ifstream& stream, std::string& text);
// Reads a whole file byte for byte. False (text untouched) when it cannot be opened or read (a folder, a FIFO).
bool ReadTextFile(const std::string& path, std::string& text);
// Creates or truncates path and writes exactly the bytes of text; creates no folder. False when the bytes are not
// all written (a file cut short may then stand there) or something other than a file stands there.
[[nodiscard]] bool WriteTextFile(const std::string& path, const std::string& text);
// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path, then flushes the
// folder, so that a crash leaves either the old or the new file whole. An existing file's permission bits
// are kept. False on any failure, a failed flush of the folder included (the new file may then stand there).
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Creates path and every missing folder above it. True when path is a folder afterwards (also when it
// already was); false for an empty path or when a folder on the way cannot be made.
bool CreateDirectories(const std::string& path);
// Deletes the folder with everything in it; a symbolic link is removed as a link, never followed. Reports
// nothing; what cannot be deleted stays. An empty path deletes nothing.
void DeleteDirectoryTree(const std::string& path);
bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);
// Whether something other than a file or a symbolic link (a folder, a device) stands at path: no copy can
// ever be renamed over it.
bool HoldsNonFile(const std::string& path);

// Whether both paths name one file or folder (one device and inode), symbolic links followed. False when
// either cannot be looked at.
bool SameFileAt(const std::string& first, const std::string& second);
// Whether path is folder or lies inside it, by identity, so that a second name of folder (a symbolic link, a bind
// mount, a mount of a folder above it) is seen through; a folder that does not exist is compared as path text.
bool LiesInFolder(const std::string& path, const std::string& folder);

// Whether both files can be read and hold the same bytes (read until the first difference).
bool SameFileBytes(const std::string& first, const std::string& second);

// Copies source over target through a temporary file beside the target that is flushed to disk (and given
// the run bit when `program`) before it is renamed over the target, then flushes the target's folder. False on
// failure: the target is untouched, or holds the copy when only the folder's flush failed.
[[nodiscard]] bool CopyFileOver(const std::string& source, const std::string& target, bool program = false);
// How a move put its file in place.
enum class MoveOutcome { Failed, Renamed, Copied };
// Renames source over target, replacing it; copies and deletes when they lie on different mounts, the source
// first renamed to source + ".moving" (taken back by a later move of the same source when a move was cut short),
// so that a target that is the source under a name of another spelling keeps its bytes. Refused (Failed, both
// untouched) when target is known as another name of the source itself (a hard link, a bind mount).
[[nodiscard]] MoveOutcome MoveFileInPlace(const std::string& source, const std::string& target);
[[nodiscard]] bool MoveFileOver(const std::string& source, const std::string& target);
// Deletes one file (or symbolic link). True when it is gone afterwards; false, and nothing deleted, through a
// link on the way.
bool DeleteFileAt(const std::string& path);

// Size and free bytes of the file system that holds path, or would hold it (asked of the nearest existing
// folder above it); relative paths are taken against the current folder. False (outputs untouched) on failure.
bool GetDiskSpace(const std::string& path, uint64_t& totalBytes, uint64_t& freeBytes);
