#include "util/pending_list.h"

#include <algorithm>

#include "util/files.h"
#include "util/json.h"

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name kept although it cannot be applied: its copy is gone while the bytes it stands for are still owed.
bool StillOwed(const std::string& name, const std::optional<PendingFile>& file, const PendingOwed& owed) {
    return owed && file && !FileExists(file->source) && owed(name);
}

}  // namespace

bool StaysPending(const std::optional<PendingFile>& file) {
    // A copy that is gone, an unsafe name (nullopt) or a folder where the file goes can never be applied, and keeping
    // it would bring the second stage back at every exit; the road lists again every file its map changes.
    if (!file || !FileExists(file->source)) return false;
    return std::none_of(file->targets.begin(), file->targets.end(),
                        [](const std::string& target) { return HoldsNonFile(target); });
}

std::vector<std::string> PendingNames(const std::string& listPath, const PendingFileOf& fileOf) {
    std::vector<std::string> listed;
    ReadJsonStringList(listPath, listed);
    std::vector<std::string> pending;
    for (const std::string& name : listed) {
        if (!Listed(pending, name) && StaysPending(fileOf(name))) pending.push_back(name);
    }
    return pending;
}

std::vector<std::string> PassPendingList(const std::string& listPath, const PendingFileOf& fileOf,
                                         const PendingApply& apply, const PendingOwed& owed) {
    std::vector<std::string> listed;
    if (!ReadJsonStringList(listPath, listed)) return {};
    std::vector<std::string> pending;
    std::vector<std::string> kept;
    for (const std::string& name : listed) {
        if (Listed(kept, name)) continue;
        const std::optional<PendingFile> file = fileOf(name);
        if (!StaysPending(file)) {
            if (StillOwed(name, file, owed)) kept.push_back(name);
            continue;
        }
        if (apply && apply(name, *file)) continue;
        if (StaysPending(file)) {
            pending.push_back(name);
            kept.push_back(name);
        }
    }
    // The old list stays whole when the write fails; applied names have no copy left.
    if (kept.empty() || kept != listed) (void)WritePendingList(listPath, kept);
    return pending;
}

bool WritePendingList(const std::string& listPath, const std::vector<std::string>& names) {
    if (names.empty()) return !FileExists(listPath) || DeleteFileAt(listPath);
    return WriteJsonStringList(listPath, names);
}
