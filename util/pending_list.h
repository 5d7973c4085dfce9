#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The exit's two pending lists in the update folder: browser-runtime files and fonts that the running launcher
// cannot replace, left for the second stage.
inline constexpr const char* kCefListName = "cef_update.txt";
inline constexpr const char* kFontListName = "font_update.txt";

// A listed name's copy waiting in the update folder and every place it goes.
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
// Whether a name whose copy in update is gone is still owed: the local map names bytes that are not in place, so the
// road has to fetch it again. Such a name stays listed, for the start's check to find, but starts no second stage.
using PendingOwed = std::function<bool(const std::string& name)>;

// The names of the list at listPath that stay pending, once each; the list is left as it is. Empty when it cannot be
// read.
std::vector<std::string> PendingNames(const std::string& listPath, const PendingFileOf& fileOf);

// One pass over the list at listPath: offers each name that stays pending to apply (when given) and keeps the names
// still pending and those owed, once each, deleting the list when none is left. Returns the names still pending;
// empty when the list cannot be read.
std::vector<std::string> PassPendingList(const std::string& listPath, const PendingFileOf& fileOf,
                                         const PendingApply& apply = {}, const PendingOwed& owed = {});

// The one writer of a pending list: the names, or no list when there are none. True once the list on disk is that.
[[nodiscard]] bool WritePendingList(const std::string& listPath, const std::vector<std::string>& names);
