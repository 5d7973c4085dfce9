#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How much of a replacement is on disk when the write returns.
enum class Durability {
    None,           // renamed only: after a power loss the old file, or an empty one, may stand there
    File,           // the new bytes are flushed before the rename
    FileAndFolder,  // and the folder after it, so that the rename itself survives a power loss
};

// Where the new file's permission bits come from.
enum class ModeRule {
    LessUmask,          // mode, less the process's umask
    TargetOrLessUmask,  // an existing target's bits (as far as they can be set), otherwise as LessUmask
    Exact,              // mode as given, umask aside
};

struct AtomicWriteOptions {
    Durability durability = Durability::FileAndFolder;
    ModeRule modeRule = ModeRule::LessUmask;
    mode_t mode = 0644;
    // The temporary is opened as OpenWithoutWaiting does with this root: below it no link is followed.
    std::string linkFreeRoot;
};

// FolderFlush fails after the rename: the target then holds the new bytes, which a power loss may still undo.
enum class AtomicWriteStep { None, Open, Permissions, Read, Write, Flush, Close, Rename, FolderFlush };

// The step that failed with its errno; step None when the target holds the new bytes.
struct AtomicWriteResult {
    AtomicWriteStep step = AtomicWriteStep::None;
    int error = 0;

    bool Ok() const { return step == AtomicWriteStep::None; }
};

// Replaces target whole: the bytes go to a temporary file beside it (short writes continued, EINTR
// retried), which is flushed as durability asks and renamed over the target. On any failure the
// temporary is removed and the target is untouched, except for a failed folder flush, which is reported as a
// failure although the rename is done: the step is not durable. Parent folders are never created.
[[nodiscard]] AtomicWriteResult WriteFileAtomically(const std::string& target, std::string_view bytes,
                                                    const AtomicWriteOptions& options);

// The same with the rest of an open file as the bytes, read in pieces, so that a large file is never
// held in memory.
[[nodiscard]] AtomicWriteResult CopyFileAtomically(int sourceFd, const std::string& target,
                                                   const AtomicWriteOptions& options);

// Removes the temporaries that writes into folder (not its sub-folders) left behind when their process ended
// between the temporary and the rename. A temporary stays while its process is alive, runs a program of one of
// the given file names and started before the temporary was last written (a process that took over an ended
// writer's id does not keep it); one whose process cannot be inspected stays too. With targets, only the
// temporaries of those file names are looked at (a folder that holds files of others). The number removed.
int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& writerPrograms,
                           const std::vector<std::string>& targets = {});

}  // namespace platform
