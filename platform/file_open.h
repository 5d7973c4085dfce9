#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// What an opening takes at its path.
enum class OpenKind { RegularFile, RegularFileOrFolder };

// Opens path (open(2) flags and mode) without ever waiting on what stands there: the open itself never blocks
// (a FIFO, a device), and anything that is not of the kind asked for is refused with EINVAL once it is open;
// the descriptor then blocks as usual. When path lies below linkFreeRoot (as text: the root, a "/", more), no
// part of it after the root may be a symbolic link, its own name included (ELOOP), and no part may be ".."
// (EINVAL); other paths follow links. Returns the descriptor (close-on-exec) or -1 with errno set.
int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode, const std::string& linkFreeRoot,
                       OpenKind kind = OpenKind::RegularFile);

// Whether a part of path after linkFreeRoot is a symbolic link or "..", for the calls that take a path rather
// than a descriptor (rename, unlink, mkdir). False for a path that does not lie below the root, and for parts
// that do not exist yet.
bool LinkBelowRoot(const std::string& path, const std::string& linkFreeRoot);

}  // namespace platform
