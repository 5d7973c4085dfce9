/*
 * Checks, one budgeted slice at a time, whether each pending file's bytes lie at one of its
 * candidate places. Listed files are judged first, then the launcher executable's candidates.
 * JudgeFront tries the front file's places in order, PlaceHolds hashes a place incrementally
 * through a SlicedFileMd5 kept across calls, and Judged records the verdict and moves on. Once the
 * listed queue is empty, PassLists gives each waiting list the names whose bytes were found
 * nowhere.
 */
#include "update/pending_files_check.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/launcher_data.h"

namespace {

// A file of another size is never read.
bool HasEntrySize(const std::string& path, const FileEntry& entry) {
    std::error_code error;
    // The error_code overloads make a missing or unreadable path give false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const auto size = std::filesystem::file_size(path, error);
    return !error && static_cast<int64_t>(size) == entry.size;
}

}  // namespace

PendingFilesCheck::PendingFilesCheck(const VersionMap& local) {
    for (PendingFileToFind& file : ListedFilesToFind(local)) listed_.push_back(std::move(file));
    for (PendingFileToFind& file : LauncherExeToFind(local)) launcherExe_.push_back(std::move(file));
    // With no executable candidate to look for, pendingWork gets its verdict at once as false.
    if (launcherExe_.empty()) LauncherData::Instance().pendingWork.LauncherExeJudged(false);
}

bool PendingFilesCheck::Advance(VersionMap& local, int64_t budget, int64_t fileCost) {
    // The loop may stop in the middle of a file; place_ and hashing_ keep the position for the
    // next call.
    while (budget > 0 && (!listed_.empty() || !launcherExe_.empty())) {
        JudgeFront(local, budget, fileCost);
    }
    // This runs once, the first time the listed queue is empty, even while executable candidates
    // are still pending.
    if (listed_.empty() && !listsPassed_) PassLists();
    return listed_.empty() && launcherExe_.empty();
}

void PendingFilesCheck::JudgeFront(VersionMap& local, int64_t& budget, int64_t fileCost) {
    const PendingFileToFind& front = listed_.empty() ? launcherExe_.front() : listed_.front();
    const std::optional<bool> holds = PlaceHolds(front, front.places[place_], budget, fileCost);
    if (!holds) return;
    // A place that holds the bytes ends the file's search. Otherwise the next place is tried. For
    // example, with two places, a miss at place 0 moves place_ to 1, and a miss there too gives
    // Judged(false).
    if (*holds || ++place_ == front.places.size()) Judged(local, *holds);
}

std::optional<bool> PendingFilesCheck::PlaceHolds(const PendingFileToFind& file, const std::string& place,
                                                  int64_t& budget, int64_t fileCost) {
    if (!hashing_) {
        budget -= fileCost;
        if (!HasEntrySize(place, file.entry)) return false;
        hashing_ = std::make_unique<SlicedFileMd5>(place);
    }
    // The slice asks for at least one byte even when fileCost has already used up the budget, so
    // budget can go negative.
    budget -= hashing_->HashSlice(std::max<int64_t>(budget, 1));
    if (!hashing_->Finished()) return std::nullopt;
    const bool holds =
        !hashing_->Failed() && hashing_->Hashed() == file.entry.size && hashing_->HexDigest() == file.entry.md5;
    hashing_.reset();
    return holds;
}

void PendingFilesCheck::Judged(VersionMap& local, bool held) {
    place_ = 0;
    if (!listed_.empty()) {
        // A newer download of that name cut short, or a copy lost: without the entry the road fetches the bytes
        // again, instead of keeping a map that names bytes found nowhere.
        if (!held) {
            local.erase(listed_.front().name);
            owed_.push_back(listed_.front().name);
        }
        listed_.pop_front();
        return;
    }
    launcherExeHeld_.push_back(held);
    launcherExe_.pop_front();
    // Without the new bytes in update the launcher in place need not be read.
    if (!launcherExeHeld_[0]) launcherExe_.clear();
    if (launcherExe_.empty())
        LauncherData::Instance().pendingWork.LauncherExeJudged(LauncherExeWaits(launcherExeHeld_));
}

void PendingFilesCheck::PassLists() {
    listsPassed_ = true;
    const auto owed = [this](const std::string& name) {
        return std::find(owed_.begin(), owed_.end(), name) != owed_.end();
    };
    for (const char* listName : {kCefListName, kFontListName}) PassWaitingList(listName, owed);
}
