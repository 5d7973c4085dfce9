#pragma once

#include <cstdint>
#include <string>

#include "update/state.h"

// Fetches every file of the map of files to update into the update folder; on the game road it first takes
// what a pre-download of the same version already holds. Hands over once every queued file is reported.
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
};

// Moves a file that the pre-download folder holds (named by its MD5) to its download target. True when the
// file now stands complete there; false when it still goes through the download (absent, partial, not
// matching the entry's size and MD5, or an MD5 text that may not be a file name). keepSource: copy instead
// of moving, for a content that a later entry still needs.
bool TakeFromPreDownload(const std::string& preDownloadFolder, const std::string& updateFolder,
                         const std::string& name, const std::string& md5, int64_t size, bool keepSource = false);

// UI thread: the unfinished-pre-download notice was closed; its page goes back to none.
void OnPreDownloadUnfinishedClosed();
