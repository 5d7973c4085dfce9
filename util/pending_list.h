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

// The one rule for those lists: a name stays listed while its copy waits in update and no folder stands where it goes.
bool StaysPending(const std::optional<PendingFile>& file);

// The place of a listed name; nullopt for a name that may not be joined to the folders.
using PendingFileOf = std::function<std::optional<PendingFile>(const std::string& name)>;
// Applies one listed name; true once it is in place (its copy in update is gone then).
using PendingApply = std::function<bool(const std::string& name, const PendingFile& file)>;

// One pass over the list at listPath: offers each name that stays pending to apply (when given) and keeps the names
// still pending, once each, deleting the list when none is. Returns the names kept; empty when the list cannot be read.
std::vector<std::string> PassPendingList(const std::string& listPath, const PendingFileOf& fileOf,
                                         const PendingApply& apply = {});
