#pragma once

#include <deque>
#include <memory>
#include <string>

#include "core/state.h"
#include "update/pending_files_check.h"
#include "update/queued_file_hashes.h"

// The first state of every update road: ends a pre-download job, loads the local map (or queues the installed
// files for hashing), asks the directory server, hashes the queue on the engine's hasher threads over as many
// ticks as that takes and hands over.
class PrepareState : public State {
public:
    explicit PrepareState(int mode);

    StateType GetType() const override { return StateTypePrepare; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* next) override;
    void OnRequestDone(int code, const std::string& url, const char* data, int size, const std::string& error) override;

    void PrepareLauncher();
    void PrepareGame();
    void OnLauncherGateReply(int code, const std::string& url, const char* data, int size, const std::string& error);
    void OnGameGateReply(int code, const std::string& url, const char* data, int size, const std::string& error);

    std::string localKey;
    std::string remoteKey;
    std::string mapPath;
    std::string tmpMapPath;
    std::string basePath;  // the folder whose files are hashed
    bool gateMapReceived = false;
    int hashTotal = 0;
    std::deque<std::string> hashQueue;

private:
    void EndPreDownloadJob();
    void LoadLocalMap();
    // True once every queued file is hashed; until then each call takes what the hasher finished.
    bool HashQueuedFiles();
    void StoreHashed(const QueuedFileHashes::Hashed& hashed);
    void ReportHashProgress();

    bool loadedLocalMap_ = false;
    std::unique_ptr<PendingFilesCheck> pendingCheck_;  // the launcher road's files that wait for the exit
    QueuedFileHashes hashing_;
    int64_t hashedFiles_ = 0;
    int64_t reportedPercent_ = -1;
};
