#include "update/queued_file_hashes.h"

#include <sys/stat.h>

#include "download/file_hasher.h"
#include "util/md5.h"

namespace {

// Enough files with the hasher that its threads never wait for the next tick, even when every file is small.
constexpr size_t kHashingFiles = 256;

}  // namespace

QueuedFileHashes::QueuedFileHashes(FileHasher& hasher) : hasher_(hasher) {}

QueuedFileHashes::~QueuedFileHashes() { Clear(); }

void QueuedFileHashes::Feed(std::deque<std::string>& queue) {
    while (!queue.empty() && window_.size() < kHashingFiles) {
        window_.emplace_back();
        window_.back().path = std::move(queue.front());
        queue.pop_front();
        Start(window_.back());
    }
}

// The size is taken as the file stands now: the hasher reads exactly that many bytes, and a file that
// shrinks meanwhile cannot be read.
void QueuedFileHashes::Start(Slot& slot) {
    struct stat info {};
    if (::stat(slot.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        slot.known = true;
        return;
    }
    slot.size = info.st_size;
    if (slot.size == 0) {
        // Nothing for a thread to read; whether it opens still decides.
        FileEntry entry;
        if (FileMd5(slot.path, entry.md5, entry.size)) slot.entry = entry;
        slot.known = true;
        return;
    }
    hasher_.Begin(slot.path, slot.size);
    hasher_.Extend(slot.path, slot.size);
}

void QueuedFileHashes::Ask(Slot& slot) {
    const std::optional<std::string> digest = hasher_.Result(slot.path);
    if (!digest) return;
    if (!digest->empty()) slot.entry = FileEntry{*digest, slot.size};
    slot.known = true;
    hasher_.Drop(slot.path);
}

std::vector<QueuedFileHashes::Hashed> QueuedFileHashes::TakeFinished() {
    std::vector<Hashed> finished;
    for (auto slot = window_.begin(); slot != window_.end();) {
        if (!slot->known) Ask(*slot);
        if (!slot->known) {
            ++slot;
            continue;
        }
        finished.push_back(Hashed{std::move(slot->path), std::move(slot->entry)});
        slot = window_.erase(slot);
    }
    return finished;
}

void QueuedFileHashes::Clear() {
    for (const Slot& slot : window_) {
        if (!slot.known) hasher_.Drop(slot.path);
    }
    window_.clear();
}
