#include "download/download_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "download/url_text.h"
#include "platform/clock.h"
#include "util/files.h"

#ifndef LAUNCHER_DEFAULT_GATE_URL
#define LAUNCHER_DEFAULT_GATE_URL "https://gate.varneth.invalid/"
#endif
#ifndef LAUNCHER_DEFAULT_TRACK_URL
#define LAUNCHER_DEFAULT_TRACK_URL "https://track.varneth.invalid/track/json_track?token=000000000000000000000000"
#endif

namespace {

// The library's process-wide set-up, made before the first manager and torn down after the last one.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void InitCurlGlobal() { static CurlGlobal global; }

// The global set-up also runs before the program's entry.
const bool kCurlReady = (InitCurlGlobal(), true);

}  // namespace

DownloadManager& DownloadManager::Instance() {
    InitCurlGlobal();
    static DownloadManager manager;
    return manager;
}

DownloadManager::DownloadManager() {
    (void)kCurlReady;
    InitCurlGlobal();
}

DownloadManager::~DownloadManager() {
    running = false;
    writer.DrainAll();
    for (TaskList* list : {&runningTasks, &waitingTasks, &hashingTasks}) {
        for (auto& task : *list) {
            if (task->handle != nullptr) ReleaseHandle(*task);
            task->CloseFile();
        }
        list->clear();
    }
    for (CURL* handle : requests) curl_easy_cleanup(handle);
    for (CURL* handle : handlePool) curl_easy_cleanup(handle);
    if (multiHandle != nullptr) curl_multi_cleanup(multiHandle);
}

void DownloadManager::SetHooks(DownloadHooks newHooks) { hooks = std::move(newHooks); }

void DownloadManager::Init(const DownloadConfig& newConfig) {
    if (!runningTasks.empty() || !waitingTasks.empty()) CancelAll(0);
    config = newConfig;
    gateUrls = config.gateUrls.empty() ? std::vector<std::string>{LAUNCHER_DEFAULT_GATE_URL, LAUNCHER_DEFAULT_GATE_URL}
                                       : config.gateUrls;
    trackUrl = config.trackUrl.empty() ? std::string(LAUNCHER_DEFAULT_TRACK_URL) : config.trackUrl;
    if (multiHandle != nullptr) curl_multi_cleanup(multiHandle);
    multiHandle = curl_multi_init();
    curl_multi_setopt(multiHandle, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    totalBytes = 0;
    doneBytes = 0;
    running = true;
    paused = false;
    retryCount = 3;
    downloadMode = 0;
    tick = 0;
    trackResponse.clear();
    serverRecords.Clear();
    FillHandlePool();
    PublishRunStatus();
}

void DownloadManager::Shutdown() {
    running = false;
    paused = true;
    CancelAll(0);
    telemetryQueue.clear();
    while (!requests.empty()) RemoveRequest(requests.front());
    for (CURL* handle : handlePool) curl_easy_cleanup(handle);
    handlePool.clear();
    // The multi handle owns the connection cache: closing it ends the kept-alive connections now, so a
    // server stopping gracefully does not wait for them.
    if (multiHandle != nullptr) curl_multi_cleanup(multiHandle);
    multiHandle = nullptr;
}

void DownloadManager::ApplyCommonOptions(CURL* handle, const std::string& url) const {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(url));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (!config.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, config.caFile.c_str());
}

void DownloadManager::FillHandlePool() {
    for (int i = 0; i < kMaxRunningTasks; ++i) {
        CURL* handle = curl_easy_init();
        if (handle == nullptr) return;
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloadManager::FileWriteCallback);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &DownloadManager::HeaderCallback);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config.connectTimeoutSeconds));
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloadManager::TransferProgressCallback);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 500000L);
        handlePool.push_back(handle);
    }
}

void DownloadManager::Perform() {
    if (!HasTransfers() || !running) return;
    tick = platform::TickCount();
    DriveTransfers();
    if (!running) return;
    AdvanceHashing();
    if (!running || paused) return;
    tick = platform::TickCount();
    ReleaseLimitedTransfers();
    CheckStalledTransfers();
    StartWaitingTasks();
}

// Waits at most 5 ms for socket activity, then moves data and handles finished transfers for as long as the
// sockets stay busy, within a budget that keeps the worker's other work going.
void DownloadManager::DriveTransfers() {
    constexpr uint32_t kBudgetMs = 20;
    const uint32_t start = tick;
    int activity = 0;
    curl_multi_wait(multiHandle, nullptr, 0, 5, &activity);
    do {
        if (!running) return;
        int stillRunning = 0;
        while (curl_multi_perform(multiHandle, &stillRunning) == CURLM_CALL_MULTI_PERFORM && running) {
        }
        int left = 0;
        bool finished = false;
        while (running) {
            CURLMsg* message = curl_multi_info_read(multiHandle, &left);
            if (message == nullptr) break;
            if (message->msg != CURLMSG_DONE) continue;
            OnTransferDone(message->easy_handle, message->data.result);
            finished = true;
        }
        tick = platform::TickCount();
        // A freed slot takes the next file at once rather than after the loop.
        if (finished && running && !paused) StartWaitingTasks();
        if (!running || runningTasks.empty() || static_cast<uint32_t>(tick - start) >= kBudgetMs) return;
        activity = 0;
        curl_multi_wait(multiHandle, nullptr, 0, 0, &activity);
    } while (activity > 0);
}

void DownloadManager::SetTaskLimit(DownloadTask& task, int64_t limit) {
    task.receiveLimit = limit;
    task.limitStartTick = tick;
    task.limitBytes = 0;
    task.floorStartTick = tick;
    task.floorBytes = 0;
}

bool DownloadManager::OverLimit(const DownloadTask& task) const {
    if (task.receiveLimit <= 0) return false;
    const int64_t elapsed = static_cast<uint32_t>(tick - task.limitStartTick);
    return task.limitBytes > task.receiveLimit * elapsed / 1000;
}

// Transfers held back by the limit go on once their average rate is back under it.
void DownloadManager::ReleaseLimitedTransfers() {
    for (auto& task : runningTasks) {
        if (!task->limitPaused || OverLimit(*task)) continue;
        task->limitPaused = false;
        task->lastDataTick = tick;
        curl_easy_pause(task->handle, CURLPAUSE_CONT);
    }
}

bool DownloadManager::IsDue(const DownloadTask& task) const {
    return static_cast<uint32_t>(tick - task.retryFromTick) >= task.budget.PauseMs();
}

// The first waiting task that is due and whose server has room starts; a task pausing after a failed attempt,
// or waiting for room on its server, lets those behind it go.
void DownloadManager::StartWaitingTasks() {
    while (running && !paused && !waitingTasks.empty() && runningTasks.size() < kMaxRunningTasks) {
        auto due = std::find_if(waitingTasks.begin(), waitingTasks.end(),
                                [this](const auto& waiting) { return ReadyToStart(*waiting); });
        if (due == waitingTasks.end()) break;
        std::unique_ptr<DownloadTask> task = std::move(*due);
        waitingTasks.erase(due);
        std::string error;
        if (StartTask(*task, error)) {
            runningTasks.push_back(std::move(task));
            continue;
        }
        RetryOrFail(std::move(task), -2, error, false);
    }
    if (running && !paused) PrepareNextFiles();
}

// A task that has to wait keeps its place in the list, so that it goes back to a server that is sound again.
bool DownloadManager::ReadyToStart(DownloadTask& task) {
    if (!IsDue(task)) return false;
    const size_t chosen = ChooseServer(*task.servers, static_cast<size_t>(task.budget.UrlIndex()), tick);
    const std::string& server = (*task.servers)[chosen];
    if (!serverRecords.HasRoom(server, RunningOn(server))) return false;
    task.budget.SkipTo(static_cast<int32_t>(chosen));
    return true;
}

size_t DownloadManager::ChooseServer(const std::vector<std::string>& servers, size_t from, uint32_t now) const {
    return serverRecords.Choose(servers, from, now, [this](const std::string& server) { return RunningOn(server); });
}

const std::string& DownloadManager::ServerOf(const DownloadTask& task) const {
    return (*task.servers)[static_cast<size_t>(task.budget.UrlIndex())];
}

int DownloadManager::RunningOn(const std::string& server) const {
    return static_cast<int>(std::count_if(runningTasks.begin(), runningTasks.end(),
                                          [&](const auto& task) { return ServerOf(*task) == server; }));
}

// The files of the tasks next in line are created ahead, so that starting a task only opens its file.
void DownloadManager::PrepareNextFiles() {
    constexpr int kAhead = 64;
    int seen = 0;
    for (auto& task : waitingTasks) {
        if (++seen > kAhead) return;
        if (std::exchange(task->prepared, true)) continue;
        preparer.Prepare(task->localPath);
    }
}

int64_t DownloadManager::ReceiveLimit() const {
    if (!hooks.readSpeedLimit) return 0;
    const SpeedLimitSetting setting = hooks.readSpeedLimit(downloadMode);
    return setting.enabled ? setting.kilobytesPerSecond * 204 : 0;
}

bool DownloadManager::StartTask(DownloadTask& task, std::string& error) {
    error.clear();
    task.attemptStartByte = task.nextByte;
    task.attemptStartTick = tick;
    task.pausedDuringAttempt = false;
    const int64_t limit = ReceiveLimit();
    flusher.Forget(task.localPath);
    preparer.Claim(task.localPath);
    task.file = OpenRegularFile(task.localPath, O_RDWR | O_CREAT);
    // The folders are made only where they are missing: most files of a batch share folders that exist.
    if (task.file < 0 && errno == ENOENT) {
        const std::string parent = std::filesystem::path(task.localPath).parent_path().string();
        if (!parent.empty()) CreateDirectories(parent);
        task.file = OpenRegularFile(task.localPath, O_RDWR | O_CREAT);
    }
    if (task.file < 0) {
        error = "open:(" + task.localPath + ") failed,errno:" + std::to_string(errno);
        return false;
    }
    const std::string url = JoinUrl(ServerOf(task), EncodeUrlPath(task.url));
    if (!IsHttpUrl(url)) {
        task.CloseFile();
        error = "unsupported url scheme:" + task.url;
        return false;
    }
    if (handlePool.empty()) FillHandlePool();
    if (handlePool.empty()) {
        task.CloseFile();
        error = "out of transfer handles";
        return false;
    }
    task.handle = handlePool.front();
    handlePool.pop_front();
    // A limited transfer gets a connection of its own: a stream held back by its limit would stall every other
    // stream of a shared connection.
    curl_multi_setopt(multiHandle, CURLMOPT_PIPELINING, limit > 0 ? CURLPIPE_NOTHING : CURLPIPE_MULTIPLEX);
    const std::string range = std::to_string(task.nextByte) + "-" + std::to_string(task.lastByte);
    ApplyCommonOptions(task.handle, url);
    // Waiting to share a connection pays only where its handshake tells at once whether it multiplexes: a
    // plain-http connection would keep the next file of its server waiting until its whole reply is in.
    curl_easy_setopt(task.handle, CURLOPT_PIPEWAIT, IsHttpsUrl(url) ? 1L : 0L);
    // Only streams sure to share one connection depend on each other: a dependency names a stream by its number
    // on the connection, and a limited transfer's connection of its own numbers its streams anew.
    const bool shared = IsHttpsUrl(url) && limit <= 0;
    curl_easy_setopt(task.handle, CURLOPT_STREAM_DEPENDS, shared ? StreamBefore(task) : nullptr);
    curl_easy_setopt(task.handle, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(task.handle, CURLOPT_HEADERDATA, &task);
    curl_easy_setopt(task.handle, CURLOPT_XFERINFODATA, &task);
    curl_easy_setopt(task.handle, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(task.handle, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(limit));
    task.status = 0;
    task.retryAfterMs = -1;
    task.alongsideAtStart = RunningOn(ServerOf(task));
    task.rangeStart = -1;
    task.rangeEnd = -1;
    task.bodyAccepted = false;
    task.streamOffset = 0;
    task.lastDataTick = tick;
    task.lastFlushTick = tick;
    task.writeErrno = 0;
    task.limitPaused = false;
    task.replyStarted = false;
    SetTaskLimit(task, limit);
    if (curl_multi_add_handle(multiHandle, task.handle) != CURLM_OK) {
        handlePool.push_front(task.handle);
        task.handle = nullptr;
        task.CloseFile();
        error = "cannot start the transfer";
        return false;
    }
    task.writes = writer.Open(task.file, task.nextByte);
    return true;
}

// The ranges of one file sharing a connection end in order: each stream depends on the running stream of the
// range before it, so the server sends the lowest range first and the file's final prefix, which its MD5 is
// built over, grows while the later ranges still arrive (without it the newest stream tends to go first and the
// ranges asked for early end last). Streams to another server share no connection.
CURL* DownloadManager::StreamBefore(const DownloadTask& task) const {
    const DownloadTask* before = nullptr;
    for (const auto& running : runningTasks) {
        const bool earlier = running->localPath == task.localPath && running->chunkIndex < task.chunkIndex &&
                             running->budget.UrlIndex() == task.budget.UrlIndex() && running->servers == task.servers;
        if (earlier && (before == nullptr || running->chunkIndex > before->chunkIndex)) before = running.get();
    }
    return before != nullptr ? before->handle : nullptr;
}

void DownloadManager::ReleaseHandle(DownloadTask& task) {
    if (task.handle != nullptr) {
        curl_multi_remove_handle(multiHandle, task.handle);
        handlePool.push_back(task.handle);
        task.handle = nullptr;
    }
    SettleWrites(task);
}

// Whatever judges a range, records it or closes its file reads the bytes written: a failed write takes the
// range back to where the file's bytes end.
void DownloadManager::SettleWrites(DownloadTask& task) {
    if (!task.writes) return;
    writer.Drain(*task.writes);
    task.nextByte = task.writes->written;
    if (task.writeErrno == 0) task.writeErrno = task.writes->error;
    task.writes.reset();
}

void DownloadManager::OnTransferDone(CURL* handle, int result) {
    auto it = std::find_if(runningTasks.begin(), runningTasks.end(),
                           [handle](const auto& task) { return task->handle == handle; });
    if (it == runningTasks.end()) return;
    std::unique_ptr<DownloadTask> task = std::move(*it);
    runningTasks.erase(it);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    ReleaseHandle(*task);
    HandleFinishedTransfer(std::move(task), result, status);
}

bool DownloadManager::Stalled(const DownloadTask& task) const {
    return !task.limitPaused && static_cast<uint32_t>(tick - task.lastDataTick) > config.stallTimeoutMs;
}

// A reply that keeps trickling in (its header lines or its body) is a broken server, not a slow link; a limited
// transfer runs slow on purpose.
bool DownloadManager::BelowSpeedFloor(const DownloadTask& task) const {
    if (!task.replyStarted || task.receiveLimit > 0) return false;
    const uint32_t elapsed = tick - task.floorStartTick;
    return elapsed >= config.speedFloorWindowMs &&
           task.floorBytes * 1000 < config.speedFloorBytesPerSecond * static_cast<int64_t>(elapsed);
}

void DownloadManager::RestartSpeedWindows() {
    for (auto& task : runningTasks) {
        if (static_cast<uint32_t>(tick - task->floorStartTick) < config.speedFloorWindowMs) continue;
        task->floorStartTick = tick;
        task->floorBytes = 0;
    }
}

// Searched from the front after every cut: handling a cut transfer may end other transfers of its file.
void DownloadManager::CheckStalledTransfers() {
    for (;;) {
        auto it = std::find_if(runningTasks.begin(), runningTasks.end(),
                               [this](const auto& task) { return Stalled(*task) || BelowSpeedFloor(*task); });
        if (it == runningTasks.end()) break;
        std::unique_ptr<DownloadTask> task = std::move(*it);
        runningTasks.erase(it);
        ReleaseHandle(*task);
        const long status = task->status;
        HandleFinishedTransfer(std::move(task), CURLE_OPERATION_TIMEDOUT, status);
    }
    RestartSpeedWindows();
}

void DownloadManager::HandleFinishedTransfer(std::unique_ptr<DownloadTask> task, int result, long status) {
    if (task->writeErrno != 0) {
        const std::string message = "write:(" + task->localPath + ") failed,errno:" + std::to_string(task->writeErrno);
        DropOtherTasksOfFile(task->localPath);
        FinishTask(std::move(task), -2, message, running);
        return;
    }
    // A finished chunk is recorded and goes to the disk while the rest arrives, so the file's flush finds
    // little left.
    if (task->RangeComplete() && !IsOnlyChunk(*task)) {
        SaveChunkProgress(*task, -1);
        flusher.WriteBack(task->localPath, static_cast<int64_t>(task->chunkIndex) * kChunkSize, task->lastByte + 1);
    }
    const bool failed = result != CURLE_OK || (status != 200 && status != 206);
    if (failed && !task->RangeComplete()) {
        if (WaitIfBusy(task, status)) return;
        const ServerFault fault = FaultOf(result, status, *task);
        RetryOrFail(std::move(task), -3, std::to_string(result) + "," + std::to_string(status), false, fault);
        return;
    }
    // A reply may end well short of its range (a server may answer with a shorter one): the rest is still to
    // come, also for a file without an MD5 to tell.
    if (!task->RangeComplete()) {
        const std::string message =
            "incomplete:" + std::to_string(task->nextByte) + "-" + std::to_string(task->lastByte);
        RetryOrFail(std::move(task), -1, message, true);
        return;
    }
    serverRecords.Answered(ServerOf(*task));
    if (task->md5.empty()) {
        chunkCounts.erase(task->localPath);
        chunkLists.erase(task->localPath);
        FinishTask(std::move(task), 0, "", running);
        return;
    }
    switch (FinishChunk(*task)) {
        case 1: FinishTask(std::move(task), 0, "", running); break;
        case 2: hashingTasks.push_back(std::move(task)); break;
        case -2: RetryWholeFile(std::move(task)); break;
        default: break;
    }
}

ServerFault DownloadManager::FaultOf(int result, long status, const DownloadTask& task) const {
    switch (result) {
        case CURLE_OK:  // an error reply
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST: return ServerFault::Refused;
        case CURLE_OPERATION_TIMEDOUT:
            if (status == 0 && !task.replyStarted) return ServerFault::Silent;
            return Stalled(task) ? ServerFault::Cut : ServerFault::TooSlow;
        default: return ServerFault::Cut;
    }
}

// Busy only while other transfers share the server: alone, a server that says so is failing.
bool DownloadManager::WaitIfBusy(std::unique_ptr<DownloadTask>& task, long status) {
    if (status != 503 && status != 429) return false;
    const std::string& server = ServerOf(*task);
    const int alongside = std::max(task->alongsideAtStart, RunningOn(server));
    if (alongside == 0) return false;
    task->CloseFile();
    serverRecords.Busy(server, alongside);
    task->budget.Busy(task->retryAfterMs);
    task->retryFromTick = tick;
    waitingTasks.push_back(std::move(task));
    return true;
}

// A part that ended well asks for the next one without an attempt counted; a failed reply counts one, unless
// the player paused the transfer meanwhile.
void DownloadManager::RetryOrFail(std::unique_ptr<DownloadTask> task, int code, const std::string& message,
                                  bool endedWell, std::optional<ServerFault> fault) {
    task->CloseFile();
    const int64_t written = task->nextByte - task->attemptStartByte;
    if (endedWell) {
        CountPart(*task, written);
        task->retryFromTick = tick;
    } else if (!task->pausedDuringAttempt) {
        if (written >= AttemptBudget::kProgressBytes) {
            serverRecords.Answered(ServerOf(*task));
        } else if (fault) {
            serverRecords.Failed(ServerOf(*task), *fault, tick);
        }
        task->budget.ReplyFailed(written);
        task->partsMs = 0;
        task->partsBytes = 0;
        task->retryFromTick = tick;
    }
    if (static_cast<size_t>(task->budget.UrlIndex()) < task->servers->size()) {
        waitingTasks.push_back(std::move(task));
        return;
    }
    FinishTask(std::move(task), code, message, running);
}

// A server answering in parts is judged over its parts, the pauses before them included: parts that together
// stay below the speed floor over its window fail an attempt as a trickling transfer does. Parts paused by the
// player or held to a limit are left out.
void DownloadManager::CountPart(DownloadTask& task, int64_t written) {
    const bool judged = !task.pausedDuringAttempt && task.receiveLimit <= 0;
    task.partsMs =
        judged ? task.partsMs + static_cast<uint32_t>(tick - task.attemptStartTick) + task.budget.PauseMs() : 0;
    task.partsBytes = judged ? task.partsBytes + written : 0;
    if (task.partsMs < config.speedFloorWindowMs) {
        task.budget.PartEnded(written);
        return;
    }
    const bool belowFloor =
        task.partsBytes * 1000 < config.speedFloorBytesPerSecond * static_cast<int64_t>(task.partsMs);
    task.partsMs = 0;
    task.partsBytes = 0;
    if (belowFloor) {
        serverRecords.Failed(ServerOf(task), ServerFault::TooSlow, tick);
        task.budget.ReplyFailed(written);
    } else {
        task.budget.PartEnded(written);
    }
}

void DownloadManager::Send(uint32_t message, int64_t wParam, int64_t lParam) const {
    if (hooks.sendToMainWindow) hooks.sendToMainWindow(message, wParam, lParam);
}

void DownloadManager::PublishRunStatus() const {
    if (hooks.publishRunStatus) hooks.publishRunStatus();
}

bool DownloadManager::IsTransferring() const {
    if (!running || paused) return false;
    return std::any_of(runningTasks.begin(), runningTasks.end(), [](const auto& task) { return !task->limitPaused; });
}

bool DownloadManager::IsRunningTask(const DownloadTask* task) const {
    return std::any_of(runningTasks.begin(), runningTasks.end(),
                       [task](const auto& running) { return running.get() == task; });
}
