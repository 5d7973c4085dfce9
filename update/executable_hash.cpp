/*
 * Keeps one background MD5 of a file in a function-local static slot. Start launches it with
 * std::async, and TakeInto later blocks on the result and files it into a version map.
 */
#include "update/executable_hash.h"

#include <future>
#include <optional>

#include "util/md5.h"

namespace {

struct PendingHash {
    std::string path;
    std::future<std::optional<FileEntry>> entry;
};

PendingHash& Pending() {
    static PendingHash pending;
    return pending;
}

}  // namespace

void ExecutableHash::Start(const std::string& path) {
    PendingHash& pending = Pending();
    if (pending.entry.valid()) {
        if (pending.path == path) return;
        // A hash of another path is awaited here; its result is then dropped when the future is
        // replaced.
        pending.entry.wait();
    }
    pending.path = path;
    pending.entry = std::async(std::launch::async, [path]() -> std::optional<FileEntry> {
        FileEntry entry;
        if (!FileMd5(path, entry.md5, entry.size)) return std::nullopt;
        return entry;
    });
}

void ExecutableHash::TakeInto(VersionMap& map, const std::string& name) {
    PendingHash& pending = Pending();
    if (!pending.entry.valid()) return;
    // get() leaves the future invalid, so a second TakeInto without a new Start adds nothing.
    const std::optional<FileEntry> entry = pending.entry.get();
    if (entry) map[name] = *entry;
}
