/*
 * Collects the files a map is about to name and makes them durable with one FlushAndWait. A path
 * joins unflushed_ only when the DownloadManager does not already count it durable, while each
 * path's folder is kept once in folders_.
 */
#include "update/placed_files.h"

#include <algorithm>

#include "download/download_manager.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

void AddOnce(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

}  // namespace

PlacedFiles::PlacedFiles() { DownloadManager::Instance().WaitForFlushes(); }

void PlacedFiles::Keep(const std::string& path) { Add(path, DownloadManager::Instance().IsDurable(path)); }

bool PlacedFiles::Move(const std::string& source, const std::string& target) {
    const bool durable = DownloadManager::Instance().IsDurable(source);
    const MoveOutcome moved = MoveFileInPlace(source, target);
    if (moved == MoveOutcome::Failed) return false;
    // A copy counts as durable by itself. A rename keeps whatever durability the source had.
    Add(target, moved == MoveOutcome::Copied || durable);
    return true;
}

bool PlacedFiles::Flush() {
    std::vector<std::string> paths = std::move(unflushed_);
    for (const std::string& folder : folders_) {
        AddOnce(paths, folder);
        std::string parent;
        std::string name;
        // The parent is added because the folder itself may be new, and its entry lives in the
        // parent.
        if (SplitPath(folder, parent, name)) AddOnce(paths, parent);
    }
    // Both lists start empty again, so each path is flushed by one Flush only; a failed flush is
    // not repeated by the next call.
    unflushed_.clear();
    folders_.clear();
    return DownloadManager::Instance().FlushAndWait(paths);
}

void PlacedFiles::Add(const std::string& path, bool durable) {
    if (!durable) unflushed_.push_back(path);
    std::string folder;
    std::string name;
    if (SplitPath(path, folder, name)) AddOnce(folders_, folder);
}
