#include "util/pending_list.h"

#include <algorithm>

#include "util/files.h"
#include "util/json.h"

bool StaysPending(const std::optional<PendingFile>& file) {
    // A copy that is gone, an unsafe name (nullopt) or a folder where the file goes can never be applied, and keeping
    // it would bring the second stage back at every exit; the road lists again every file its map changes.
    if (!file || !FileExists(file->source)) return false;
    return std::none_of(file->targets.begin(), file->targets.end(),
                        [](const std::string& target) { return HoldsNonFile(target); });
}

std::vector<std::string> PassPendingList(const std::string& listPath, const PendingFileOf& fileOf,
                                         const PendingApply& apply) {
    std::vector<std::string> listed;
    if (!ReadJsonStringList(listPath, listed)) return {};
    std::vector<std::string> kept;
    for (const std::string& name : listed) {
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
        const std::optional<PendingFile> file = fileOf(name);
        if (!StaysPending(file)) continue;
        if (apply && apply(name, *file)) continue;
        if (StaysPending(file)) kept.push_back(name);
    }
    if (kept.empty()) {
        DeleteFileAt(listPath);
    } else if (kept != listed) {
        (void)WriteJsonStringList(listPath, kept);  // the old list stays whole; applied names have no copy left
    }
    return kept;
}
