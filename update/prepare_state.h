#pragma once

#include <deque>
#include <memory>
#include <string>

#include "update/pending_files_check.h"
#include "update/queued_file_hashes.h"
#include "update/road_state.h"

// The first state of every update road: ends a pre-download job, loads the local map (or queues the installed
// files for hashing), asks the directory server, hashes the queue on the engine's hasher threads over as many
// ticks as that takes and hands over. Each road prepares and reads the directory server's reply in its own way.
class PrepareState : public RoadState {
public:
    StateType GetType() const override { return StateTypePrepare; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* next) override;

    std::string localKey;
    std::string remoteKey;
    std::string mapPath;
    std::string tmpMapPath;
    std::string basePath;  // the folder whose files are hashed
    bool gateMapReceived = false;
    int hashTotal = 0;
    std::deque<std::string> hashQueue;

protected:
    explicit PrepareState(const Road& road);
    // Loads the road's local map, or queues its installed files for hashing.
    virtual void PrepareRoad() = 0;
    void LoadLocalMap();

    bool loadedLocalMap_ = false;
    std::unique_ptr<PendingFilesCheck> pendingCheck_;  // the launcher road's files that wait for the exit

private:
    void EndPreDownloadJob();
    // True once every queued file is hashed; until then each call takes what the hasher finished.
    bool HashQueuedFiles();
    void StoreHashed(const QueuedFileHashes::Hashed& hashed);
    void ReportHashProgress();

    QueuedFileHashes hashing_;
    int64_t hashedFiles_ = 0;
    int64_t reportedPercent_ = -1;
};

// The launcher's own files: its map beside it, or its skin, fonts and browser runtime hashed; the reply names the
// servers of the launcher's files.
class PrepareLauncherState final : public PrepareState {
public:
    PrepareLauncherState();

    void OnRequestDone(int code, const std::string& url, const char* data, int size, const std::string& error) override;
    void OnLauncherGateReply(int code, const std::string& url, const char* data, int size, const std::string& error);

private:
    void PrepareRoad() override;
};

// The game's files: the game folder's map, or its files hashed; the reply names the game's servers and may carry
// the remote map.
class PrepareGameState final : public PrepareState {
public:
    PrepareGameState();

    void OnRequestDone(int code, const std::string& url, const char* data, int size, const std::string& error) override;
    void OnGameGateReply(int code, const std::string& url, const char* data, int size, const std::string& error);

private:
    void PrepareRoad() override;
};
