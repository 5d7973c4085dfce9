#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "download/download_callbacks.h"
#include "download/chunk_writer.h"
#include "download/download_task.h"
#include "download/file_flusher.h"
#include "download/file_hasher.h"
#include "download/file_preparer.h"
#include "download/resume_file.h"
#include "download/server_record.h"
#include "download/url_text.h"

// Settings the engine starts with. Empty lists and texts take the build-time defaults; the time-outs are
// parameters so that tests can run them short.
struct DownloadConfig {
    std::vector<std::string> gateUrls;  // "GateURLs"; empty keeps the default list
    std::string trackUrl;               // "TrackURL" (its access token included); empty keeps the default
    std::string caFile;                 // trusted certificates (PEM); empty uses the platform's store
    int connectTimeoutSeconds = 10;
    uint32_t stallTimeoutMs = 60000;  // a file transfer that receives no byte for this long is retried
    int requestStallSeconds = 60;     // an in-memory request that receives no byte for this long is retried
    int requestTimeoutSeconds = 60;   // an in-memory request not complete by then is retried
    // A file transfer whose body stays below this rate over a whole window is retried (limited ones excepted).
    int64_t speedFloorBytesPerSecond = 1024;
    uint32_t speedFloorWindowMs = 30000;
    int telemetryTimeoutSeconds = 6;
};

// The launcher's one transfer engine: chunked, resumable, MD5-checked file downloads over one multi handle,
// blocking in-memory requests and telemetry posts, progress, speed statistics, pause and speed limits.
// Runs on the worker thread; only `running` is touched from another thread.
class DownloadManager {
public:
    static constexpr int kMaxRunningTasks = 5;
    static constexpr int64_t kChunkSize = 33554432;
    static constexpr int64_t kMaxReplyBytes = 64 * 1024 * 1024;
    // Files from this size on are hashed aside while they arrive, smaller ones once they are in; both on the
    // hasher's threads.
    static constexpr int64_t kHashAsideBytes = 4 * 1024 * 1024;

    static DownloadManager& Instance();
    DownloadManager();
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Set once by the launcher at start (before Init); see DownloadHooks.
    void SetHooks(DownloadHooks hooks);

    void Init(const DownloadConfig& config = DownloadConfig{});
    void Shutdown();
    // One step of the transfer loop (worker tick).
    void Perform();

    // Queues one file of a version map; some outcomes are reported before the call returns.
    void DownloadFile(const std::string& url, const std::string& localPath, const std::string& md5, int64_t size,
                      FileDoneCallback onFinished, SpeedCallback onSpeed, int tag, int retry = 0, int urlIndex = 0);
    // Blocking GET (empty body) or POST of a path relative to the base URLs; onDone runs before the return
    // unless the engine is stopped meanwhile. False only when baseUrls is empty.
    bool DownloadMemory(const std::string& url, const std::string& body, RequestDoneCallback onDone, int tag);
    void PostTelemetry(const std::string& body);
    void QueueTelemetry(const std::string& body);
    void PostQueuedTelemetry();

    // Ends every task without callbacks, keeping resume files; mode picks the speed-limit settings.
    void CancelAll(int mode);
    void TogglePause();
    void ApplySpeedLimit(int mode);
    void AddDoneBytes(int64_t n);
    void AddSpeedSample(double bytesPerSecond);
    void ResetSpeedStats();
    void ReportStep(const std::string& word);
    void ReportDetail(const std::string& actionId);

    // The running flag: set by Init, cleared by the UI thread at shutdown before it stops the worker.
    bool IsRunning() const { return running.load(); }
    void StopRunning() { running.store(false); }
    // Any thread: the in-memory requests of the tag, the one in flight and any later one, end at once as
    // failed until ClearEndedRequests (worker).
    void EndRequestsOf(int tag) { endedRequestTag.store(tag); }
    void ClearEndedRequests() { endedRequestTag.store(kNoTag); }
    bool IsPaused() const { return paused; }
    // A file task waits or runs.
    bool HasTransfers() const { return !waitingTasks.empty() || !runningTasks.empty() || !hashingTasks.empty(); }
    // Whether data is moving: not paused and a running transfer not held back by its speed limit. The
    // next step then waits on the sockets alone.
    bool IsTransferring() const;
    int DownloadMode() const { return downloadMode; }
    // Waits for the flushes of the files reported complete; then IsDurable tells whether a file is on the
    // disk as it stands, so that only the others need a flush before a map names them.
    void WaitForFlushes() { flusher.WaitIdle(); }
    bool IsDurable(const std::string& path) const { return flusher.IsDurable(path); }
    // Flushes files and folders on the same threads, several at once, and waits for them all. False when one
    // of them could not be flushed: what a step was to make durable is not.
    [[nodiscard]] bool FlushAndWait(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) flusher.Flush(path);
        flusher.WaitIdle();
        return std::all_of(paths.begin(), paths.end(), [this](const std::string& path) { return IsDurable(path); });
    }
    const DownloadConfig& Config() const { return config; }
    // The threads that hash large downloads as they arrive; a folder's check hashes local files on them too.
    FileHasher& Hasher() { return hasher; }

    // Lists and statistics the update states and the telemetry builders read and write (worker only).
    std::vector<std::string> gateUrls;
    std::vector<std::string> cdnUrls;
    std::vector<std::string> baseUrls;
    int64_t totalBytes = 0;
    int64_t doneBytes = 0;
    int64_t currentSpeed = 0;
    int64_t lowestSpeed = 0;
    int64_t highestSpeed = 0;
    int64_t estimateBytes = 0;
    std::string lowestSpeedLocation;
    std::string currentFile;
    std::string trackUrl;
    std::string trackResponse;
    std::list<std::string> telemetryQueue;

private:
    friend struct DownloadTask;
    using ServerList = std::shared_ptr<const std::vector<std::string>>;
    using TaskList = std::list<std::unique_ptr<DownloadTask>>;

    void FillHandlePool();
    void QueueFile(const std::string& url, const std::string& localPath, const std::string& md5, int64_t size,
                   FileDoneCallback onFinished, SpeedCallback onSpeed, int tag, const AttemptBudget& budget,
                   const ServerList& servers);
    void QueueChunk(uint32_t chunkIndex, const std::string& url, const std::string& localPath, const std::string& md5,
                    int64_t begin, int64_t end, int64_t fileSize, FileDoneCallback onFinished, SpeedCallback onSpeed,
                    int tag, const AttemptBudget& budget, const ServerList& servers);
    bool StartTask(DownloadTask& task, std::string& error);
    CURL* StreamBefore(const DownloadTask& task) const;
    void StartWaitingTasks();
    // Whether the waiting task may start now; moves it past the servers the record says to skip.
    bool ReadyToStart(DownloadTask& task);
    // The server of the list a task or request whose turn is servers[from] goes to.
    size_t ChooseServer(const std::vector<std::string>& servers, size_t from, uint32_t now) const;
    const std::string& ServerOf(const DownloadTask& task) const;
    int RunningOn(const std::string& server) const;
    ServerFault FaultOf(int result, long status, const DownloadTask& task) const;
    // A 503 or 429 while the server serves other transfers: the task waits without an attempt counted.
    bool WaitIfBusy(std::unique_ptr<DownloadTask>& task, long status);
    void PrepareNextFiles();
    void OnTransferDone(CURL* handle, int result);
    void CheckStalledTransfers();
    bool Stalled(const DownloadTask& task) const;
    bool BelowSpeedFloor(const DownloadTask& task) const;
    void CountTowardFloor(DownloadTask& task, size_t n);
    void RestartSpeedWindows();
    void DriveTransfers();
    void ReleaseLimitedTransfers();
    void SetTaskLimit(DownloadTask& task, int64_t limit);
    bool OverLimit(const DownloadTask& task) const;
    void HandleFinishedTransfer(std::unique_ptr<DownloadTask> task, int result, long status);
    // endedWell: the reply ended without error, short of its range; fault: what a failed reply tells of its
    // server (none when the fault was not the server's).
    void RetryOrFail(std::unique_ptr<DownloadTask> task, int code, const std::string& message, bool endedWell,
                     std::optional<ServerFault> fault = std::nullopt);
    void CountPart(DownloadTask& task, int64_t written);
    int FinishChunk(DownloadTask& task);
    void AdvanceHashing();
    void ForgetHashedTask(const DownloadTask& task);
    void FinishHashedFile(std::unique_ptr<DownloadTask> task, const std::string& digest);
    bool IsOnlyChunk(const DownloadTask& task) const;
    void FinishTask(std::unique_ptr<DownloadTask> task, int code, std::string message, bool notify);
    void RetryWholeFile(std::unique_ptr<DownloadTask> task);
    void DropOtherTasksOfFile(const std::string& localPath);
    // Ends the task's transfer: its handle goes back to the pool and its received bytes reach the file.
    void ReleaseHandle(DownloadTask& task);
    void SettleWrites(DownloadTask& task);
    void SaveChunkProgress(DownloadTask& task, int attempts);
    int64_t ReceiveLimit() const;
    void Send(uint32_t message, int64_t wParam, int64_t lParam) const;
    void PublishRunStatus() const;
    bool IsRunningTask(const DownloadTask* task) const;
    void RegisterRequest(CURL* handle);
    void RemoveRequest(CURL* handle);

    static size_t FileWriteCallback(char* data, size_t size, size_t count, void* task);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* task);
    static int TransferProgressCallback(void* task, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static size_t MemoryWriteCallback(char* data, size_t size, size_t count, void* buffer);
    static int RequestProgressCallback(void* buffer, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);
    static int PostProgressCallback(void* manager, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    void WaitBeforeRetry(uint32_t pauseMs, int tag) const;
    bool IsDue(const DownloadTask& task) const;
    static size_t StringWriteCallback(char* data, size_t size, size_t count, void* text);
    void ApplyCommonOptions(CURL* handle, const std::string& url) const;
    size_t WriteTaskBytes(DownloadTask& task, const char* data, size_t n);

    static constexpr int kNoTag = -1;

    CURLM* multiHandle = nullptr;
    std::atomic<bool> running{false};
    std::atomic<int> endedRequestTag{kNoTag};
    bool paused = false;
    int retryCount = 3;
    int downloadMode = 0;
    TaskList waitingTasks;
    TaskList runningTasks;
    TaskList hashingTasks;  // files whose bytes are all in, waiting for the hasher's digest
    // The live tasks of the files hashed aside, by file, wherever they wait or run: the walk that tells the
    // hasher how far each file is final reads these alone, not the thousands of small files queued beside.
    std::map<std::string, std::set<const DownloadTask*>> hashedTasks;
    FileHasher hasher;
    FileFlusher flusher;
    ChunkWriter writer;
    FilePreparer preparer;
    std::list<CURL*> requests;
    std::list<CURL*> handlePool;
    std::map<std::string, int> chunkCounts;
    std::map<std::string, std::vector<ResumeChunk>> chunkLists;
    ServerRecords serverRecords;
    uint32_t lastProgressTick = 0;
    std::list<double> speedSamples;
    uint32_t lastEstimateTick = 0;
    uint32_t tick = 0;
    DownloadConfig config;
    DownloadHooks hooks;
};
