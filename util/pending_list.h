#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A name of one of the exit's pending lists ("cef_update.txt", "font_update.txt" in the update folder): its copy
// waiting in the update folder and every place it goes.
struct PendingFile {
    std::string source;
    std::vector<std::string> targets;
};

// The one rule for those lists: a name stays listed while its copy in the update folder exists and has not been
// applied. A copy that is gone, an unsafe name (nullopt) or a folder where the file goes can never be applied, and
// keeping it would bring the second stage back at every exit; the road lists again every file its map changes.
bool StaysPending(const std::optional<PendingFile>& file);

// The place of a listed name; nullopt for a name that may not be joined to the folders.
using PendingFileOf = std::function<std::optional<PendingFile>(const std::string& name)>;
// Applies one listed name; true once it is in place (its copy in update is gone then).
using PendingApply = std::function<bool(const std::string& name, const PendingFile& file)>;

// One pass over the list at listPath in list order: each name that stays pending is offered to apply (when given),
// and the names that stay afterwards are kept, once each. The list is written again only when that changed what
// it names (a failed write leaves the old list whole), and deleted when nothing stays. Returns the names kept;
// empty when the list cannot be read.
std::vector<std::string> PassPendingList(const std::string& listPath, const PendingFileOf& fileOf,
                                         const PendingApply& apply = {});
