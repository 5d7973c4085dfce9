#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/version_map.h"
#include "update/road_state.h"
#include "update/sliced_file_md5.h"

// Fetches every file of the map of files to update into the update folder; on the game road it first takes
// what a pre-download of the same version already holds, checking each complete copy a slice per tick (its
// bytes count as progress of the batch). Hands over once every check is made and every queued file reported.
class DownloadFilesState : public RoadState {
public:
    explicit DownloadFilesState(const Road& road);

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

// Moves the pre-download folder's copy of an entry (named by its MD5) to its download target: true when the file
// now stands complete there, false when it still goes through the download. keepSource copies instead;
// sourceChecked: the caller has already found a complete copy to match the entry.
bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder, const std::string& name,
                         const std::string& md5, int64_t size, bool keepSource = false, bool sourceChecked = false);

// UI thread: the unfinished-pre-download notice was closed; its page goes back to none.
void OnPreDownloadUnfinishedClosed();
