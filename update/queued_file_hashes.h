#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "core/version_map.h"

class FileHasher;

// Hashes queued files on the engine's hasher threads, many at once, and hands their entries back as they finish.
// Every call does a bounded amount of work on the caller's thread, so a tick that calls it never waits for a
// file; the files stay with the hasher between calls. Worker thread only.
class QueuedFileHashes {
public:
    struct Hashed {
        std::string path;
        std::optional<FileEntry> entry;  // none when the file could not be read
    };

    explicit QueuedFileHashes(FileHasher& hasher);
    ~QueuedFileHashes();
    QueuedFileHashes(const QueuedFileHashes&) = delete;
    QueuedFileHashes& operator=(const QueuedFileHashes&) = delete;

    // Hands paths from the front of queue to the hasher while there is room.
    void Feed(std::deque<std::string>& queue);
    // The files whose entries are known since the last call; they are no longer pending. A map keyed by name
    // and a count of files done come out the same in any order, and a long file must not hold back the rest.
    std::vector<Hashed> TakeFinished();
    // Files handed over and not taken yet.
    size_t Pending() const { return window_.size(); }
    // Drops every pending file.
    void Clear();

private:
    struct Slot {
        std::string path;
        int64_t size = 0;
        bool known = false;
        std::optional<FileEntry> entry;
    };

    void Start(Slot& slot);
    void Ask(Slot& slot);

    FileHasher& hasher_;
    std::list<Slot> window_;
};
