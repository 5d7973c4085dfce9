#include "update/executable_hash.h"

#include <future>
#include <optional>

#include "util/md5.h"

namespace {

std::future<std::optional<FileEntry>>& Pending() {
    static std::future<std::optional<FileEntry>> pending;
    return pending;
}

}  // namespace

void ExecutableHash::Start(const std::string& path) {
    if (Pending().valid()) Pending().wait();
    Pending() = std::async(std::launch::async, [path]() -> std::optional<FileEntry> {
        FileEntry entry;
        if (!FileMd5(path, entry.md5, entry.size)) return std::nullopt;
        return entry;
    });
}

void ExecutableHash::TakeInto(VersionMap& map, const std::string& name) {
    if (!Pending().valid()) return;
    const std::optional<FileEntry> entry = Pending().get();
    if (entry) map[name] = *entry;
}
