#pragma once

#include <string>

#include "core/run_status.h"
#include "core/state.h"

// The background pre-download job: fetches the next game version's files, each named by its MD5, into
// "predownload/<version>" while the current game is played, so that the later game update takes them from
// there. Lives beside the update machine's current state in LauncherData::preDownloadJob (worker only).
class PreDownloadState : public State {
public:
    PreDownloadState();

    StateType GetType() const override { return StateTypePreDownload; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* next) override;
    void OnFileDone(int code, const std::string& url, const std::string& error) override;
    void OnRequestDone(int code, const std::string& url, const char* data, int size, const std::string& error) override;
    void OnProgress(double bytesPerSecond) override;

    bool OnGateReply(const std::string& reply);
    bool OnRemoteMapReply(const std::string& reply);
    void StartDownloads();
    void CheckFinished();
    void Finish();

    int phase = PreDownloadStopped;
    int remaining = 0;          // distinct files of the batch not yet reported
    bool pendingFiles = false;  // the remote map lists files the local game does not have

private:
    void SetPhase(int next);
    void Fail(std::string errorText, std::string detailText);
    void HandleFailure();
    void End();
    std::string VersionFolder() const;

    std::string version_;      // the accepted pre-download version
    bool errorShown_ = false;  // the batch's error box is up; later failures are dropped
};

// The job's download-manager callbacks: forwarded to the job when one exists, whatever the tag.
void PreDownloadFileDoneCallback(int tag, int code, const std::string& url, const std::string& message);
void PreDownloadRequestDoneCallback(int tag, int code, const std::string& url, const char* data, int size,
                                    const std::string& error);
void PreDownloadProgressCallback(int tag, double bytesPerSecond);

// UI thread: the job's error box was closed (any button): the job is stopped.
void OnPreDownloadErrorClosed(int result);

// The box's text: the language text, a line break, the error and, with a detail, "(" detail ")".
std::string ComposePreDownloadError(const std::string& languageText, const std::string& error,
                                    const std::string& detail);
