#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/state.h"
#include "core/version_map.h"
#include "update/sliced_file_md5.h"

// Fetches every file of the map of files to update into the update folder; on the game road it first takes
// what a pre-download of the same version already holds, checking each complete copy a slice per tick (its
// bytes count as progress of the batch). Hands over once every check is made and every queued file reported.
class DownloadFilesState : public State {
public:
    explicit DownloadFilesState(int mode);

    StateType GetType() const override { return StateTypeDownloadFiles; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* next) override;
    void OnFileDone(int code, const std::string& url, const std::string& error) override;

    int queued = 0;
    int done = 0;

private:
    // An entry whose complete pre-downloaded copy is still to be checked against its MD5.
    struct PendingCheck {
        std::string name;
        FileEntry entry;
        bool keepSource = false;
    };
    void Queue(const std::string& name, const FileEntry& entry);
    void CheckPreDownloadedCopies();

    std::string preDownloadFolder_;
    std::deque<PendingCheck> checks_;
    std::unique_ptr<SlicedFileMd5> hashing_;  // the front check's copy
};

// Moves a file that the pre-download folder holds (named by its MD5) to its download target. True when the
// file now stands complete there; false when it still goes through the download (absent, partial, not
// matching the entry's size and MD5, or an MD5 text that may not be a file name). keepSource: copy instead
// of moving, for a content that a later entry still needs.
// sourceChecked: the caller has already found a complete copy to match the entry. A file that stands at
// the target without a resume file is replaced by a complete, matching copy.
bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder, const std::string& name,
                         const std::string& md5, int64_t size, bool keepSource = false, bool sourceChecked = false);

// UI thread: the unfinished-pre-download notice was closed; its page goes back to none.
void OnPreDownloadUnfinishedClosed();
