#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/pending_work.h"
#include "core/version_map.h"
#include "update/sliced_file_md5.h"

// The launcher road's check of the files that wait for the exit, a slice at a time so that the worker's other tasks
// (a quit among them) run in between: a listed file whose bytes are neither in update nor beside the launcher leaves
// the local map, so the road fetches it again, and stays listed until then; only once every listed file is judged
// are the lists passed. A new launcher.exe that an earlier second stage could not put in place is taken at this run's
// exit.
class PendingFilesCheck {
public:
    explicit PendingFilesCheck(const VersionMap& local);

    // Hashes up to budget more bytes (a file looked at costs fileCost at least). True once every file is judged:
    // the names not found are gone from local then and the new executable's flag is set.
    bool Advance(VersionMap& local, int64_t budget, int64_t fileCost);

private:
    // Judges the front file's next place; budget is what is left of this call's bytes.
    void JudgeFront(VersionMap& local, int64_t& budget, int64_t fileCost);
    // Whether a place holds the bytes, once its hash is finished; nullopt while it is still being hashed.
    std::optional<bool> PlaceHolds(const PendingFileToFind& file, const std::string& place, int64_t& budget,
                                   int64_t fileCost);
    void Judged(VersionMap& local, bool held);
    void PassLists();

    std::deque<PendingFileToFind> listed_;
    std::vector<std::string> owed_;  // listed names whose bytes were found nowhere
    bool listsPassed_ = false;
    std::deque<PendingFileToFind> launcherExe_;
    std::vector<bool> launcherExeHeld_;
    size_t place_ = 0;
    std::unique_ptr<SlicedFileMd5> hashing_;
};
