#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "download/download_manager.h"
#include "platform/clock.h"
#include "util/files.h"
#include "util/md5.h"

namespace {

void CreateParentFolders(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty()) CreateDirectories(parent);
}

// True when the file's MD5 is md5; a readable file with another MD5 is deleted.
bool VerifyFileMd5(const std::string& path, const std::string& md5, int64_t& size) {
    std::string digest;
    if (!FileMd5(path, digest, size)) return false;
    if (digest == md5) return true;
    DeleteFileAt(path);
    return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The first number after the first blank of a status line ("HTTP/2 206").
long ParseStatus(std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return 0;
    long status = 0;
    for (size_t i = blank + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// The decimal number at i, moving i past it; -1 when there is none or it overflows.
int64_t ParseNumber(std::string_view text, size_t& i) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    int64_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (number > (INT64_MAX - 9) / 10) return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// The first and last byte of "Content-Range: bytes X-Y/Z"; both -1 when it names no range.
void ParseContentRange(std::string_view value, int64_t& start, int64_t& end) {
    start = -1;
    end = -1;
    const size_t bytes = value.find("bytes");
    if (bytes == std::string_view::npos) return;
    size_t i = bytes + 5;
    while (i < value.size() && value[i] == ' ') ++i;
    const int64_t first = ParseNumber(value, i);
    if (first < 0 || i >= value.size() || value[i] != '-') return;
    ++i;
    const int64_t last = ParseNumber(value, i);
    if (last < 0) return;
    start = first;
    end = last;
}

// Retry-After in delta seconds, as ms; -1 for a date or anything else.
int64_t ParseRetryAfter(std::string_view value) {
    size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    const int64_t seconds = ParseNumber(value, i);
    if (seconds < 0 || seconds > INT64_MAX / 1000) return -1;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\r' || value[i] == '\n')) ++i;
    return i == value.size() ? seconds * 1000 : -1;
}

}  // namespace

DownloadTask::~DownloadTask() {
    if (hashedAside && manager != nullptr) manager->ForgetHashedTask(*this);
}

void DownloadManager::DownloadFile(const std::string& url, const std::string& localPath, const std::string& md5,
                                   int64_t size, FileDoneCallback onFinished, SpeedCallback onSpeed, int tag, int retry,
                                   int urlIndex) {
    auto servers = std::make_shared<const std::vector<std::string>>(baseUrls);
    QueueFile(url, localPath, md5, size, onFinished, onSpeed, tag, AttemptBudget(retryCount, retry, urlIndex), servers);
}

void DownloadManager::QueueFile(const std::string& url, const std::string& localPath, const std::string& md5,
                                int64_t size, FileDoneCallback onFinished, SpeedCallback onSpeed, int tag,
                                const AttemptBudget& budget, const ServerList& servers) {
    flusher.Forget(localPath);
    if (servers->empty()) {
        if (onFinished && running) onFinished(tag, -1, url, "DownloadFile URL is empty");
        return;
    }
    if (size <= 0) {
        CreateParentFolders(localPath);
        const int fd = OpenRegularFile(localPath, O_WRONLY | O_CREAT | O_TRUNC);
        if (fd < 0) {
            const std::string message = "open:(" + localPath + ") failed,errno:" + std::to_string(errno);
            if (onFinished && running) onFinished(tag, -2, url, message);
            return;
        }
        ::close(fd);
        const std::string failure = RemoveResumeFile(localPath);
        if (onFinished && running) onFinished(tag, failure.empty() ? 0 : -2, url, failure);
        return;
    }
    auto queue = [&](const ResumeChunk& chunk) {
        QueueChunk(chunk.index, url, localPath, md5, chunk.begin, chunk.end, size, onFinished, onSpeed, tag, budget,
                   servers);
    };
    // The file's chunk records are the queued chunks, in their order; set as a whole, never searched chunk
    // by chunk.
    if (md5.empty()) {
        queue({0, 0, size - 1});
        chunkLists[localPath] = {{0, 0, size - 1}};
        chunkCounts[localPath] = 1;
        return;
    }
    if (size >= kHashAsideBytes) hasher.Begin(localPath, size);
    std::vector<ResumeChunk> chunks;
    if (ReadResumeFile(localPath, md5, size, chunks)) {
        int64_t remaining = 0;
        for (const ResumeChunk& chunk : chunks) {
            queue(chunk);
            remaining += chunk.end - chunk.begin + 1;
        }
        AddDoneBytes(size - remaining);
        chunkCounts[localPath] = static_cast<int>(chunks.size());
        chunkLists[localPath] = std::move(chunks);
        return;
    }
    int64_t presentSize = 0;
    if (VerifyFileMd5(localPath, md5, presentSize)) {
        hasher.Drop(localPath);
        const std::string failure = RemoveResumeFile(localPath);
        AddDoneBytes(presentSize);
        if (onFinished && running) onFinished(tag, failure.empty() ? 0 : -2, url, failure);
        return;
    }
    std::vector<ResumeChunk> layout = ChunkLayout(size);
    for (const ResumeChunk& chunk : layout) queue(chunk);
    chunkCounts[localPath] = static_cast<int>(layout.size());
    if (layout.size() > 1) WriteResumeFile(localPath, md5, layout, -1);
    chunkLists[localPath] = std::move(layout);
}

void DownloadManager::QueueChunk(uint32_t chunkIndex, const std::string& url, const std::string& localPath,
                                 const std::string& md5, int64_t begin, int64_t end, int64_t fileSize,
                                 FileDoneCallback onFinished, SpeedCallback onSpeed, int tag,
                                 const AttemptBudget& budget, const ServerList& servers) {
    auto task = std::make_unique<DownloadTask>();
    task->manager = this;
    task->url = url;
    task->localPath = localPath;
    task->md5 = md5;
    task->budget = budget;
    task->retryFromTick = tick;
    task->tag = static_cast<uint32_t>(tag);
    task->lastFlushTick = platform::TickCount();
    task->chunkIndex = chunkIndex;
    task->nextByte = begin;
    task->lastByte = end;
    task->fileSize = fileSize;
    task->onFinished = onFinished;
    task->onSpeed = onSpeed;
    task->servers = servers;
    task->hashedAside = !md5.empty() && fileSize >= kHashAsideBytes;
    if (task->hashedAside) hashedTasks[localPath].insert(task.get());
    waitingTasks.push_back(std::move(task));
}

size_t DownloadManager::HeaderCallback(char* data, size_t size, size_t count, void* taskPointer) {
    auto* task = static_cast<DownloadTask*>(taskPointer);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (task == nullptr) return n;
    task->lastDataTick = task->manager->tick;
    task->manager->CountTowardFloor(*task, n);
    if (StartsWithNoCase(line, "http/")) {
        task->status = ParseStatus(line);
        task->retryAfterMs = -1;
        task->rangeStart = -1;
        task->rangeEnd = -1;
        task->bodyAccepted = false;
    } else if (StartsWithNoCase(line, "content-range:")) {
        ParseContentRange(line.substr(14), task->rangeStart, task->rangeEnd);
    } else if (StartsWithNoCase(line, "retry-after:")) {
        task->retryAfterMs = ParseRetryAfter(line.substr(12));
    }
    return n;
}

void DownloadManager::CountTowardFloor(DownloadTask& task, size_t n) {
    if (!std::exchange(task.replyStarted, true)) {
        task.floorStartTick = tick;
        task.floorBytes = 0;
    }
    task.floorBytes += static_cast<int64_t>(n);
}

size_t DownloadManager::FileWriteCallback(char* data, size_t size, size_t count, void* taskPointer) {
    auto* task = static_cast<DownloadTask*>(taskPointer);
    if (task == nullptr) return 0;
    DownloadManager& manager = *task->manager;
    if (!manager.running || !manager.IsRunningTask(task)) return 0;
    return manager.WriteTaskBytes(*task, data, size * count);
}

size_t DownloadManager::WriteTaskBytes(DownloadTask& task, const char* data, size_t n) {
    if (!task.bodyAccepted) {
        // Only the requested bytes may reach the file: a 206 must start at the next byte and end within the
        // asked range, a 200 is the whole file from byte 0, anything else is no file data.
        const bool withinRange =
            task.rangeStart == task.nextByte && task.rangeEnd >= task.rangeStart && task.rangeEnd <= task.lastByte;
        if (task.status == 206 && withinRange) {
            task.streamOffset = task.nextByte;
        } else if (task.status == 200) {
            task.streamOffset = 0;
        } else if (task.status == 206) {
            return 0;
        } else {
            return n;  // an error page: read and dropped, the status fails the attempt
        }
        task.bodyAccepted = true;
    }
    task.lastDataTick = tick;
    // The receive limit holds for each transfer also where streams share one connection: over its rate, the
    // transfer waits with these bytes until Perform lets it go on.
    if (OverLimit(task)) {
        task.limitPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    task.limitBytes += static_cast<int64_t>(n);
    CountTowardFloor(task, n);
    const int64_t begin = task.streamOffset;
    const int64_t end = begin + static_cast<int64_t>(n);
    task.streamOffset = end;
    const int64_t from = std::max(begin, task.nextByte);
    const int64_t to = std::min(end, task.lastByte + 1);
    if (to > from && task.writes) {
        if (!writer.Write(task.writes, task.nextByte, data + (from - begin), static_cast<size_t>(to - from))) {
            task.writeErrno = task.writes->error;
            return 0;
        }
        task.nextByte = to;
        if (static_cast<uint32_t>(tick - task.lastFlushTick) >= 1000) {
            task.lastFlushTick = tick;
            SaveChunkProgress(task, -1);
        }
        AddDoneBytes(to - from);
    }
    // Bytes past the range end are refused, which ends the transfer; the range is complete by then.
    if (end > task.lastByte + 1) return static_cast<size_t>(std::max<int64_t>(0, task.lastByte + 1 - begin));
    return n;
}

// A file of one chunk is checked as soon as its range is in; a record of that moment would be deleted at once.
bool DownloadManager::IsOnlyChunk(const DownloadTask& task) const {
    auto count = chunkCounts.find(task.localPath);
    return count != chunkCounts.end() && count->second == 1 && task.nextByte == task.fileSize && !task.md5.empty();
}

int DownloadManager::FinishChunk(DownloadTask& task) {
    if (!task.RangeComplete()) return -1;
    task.CloseFile();
    auto count = chunkCounts.find(task.localPath);
    if (count != chunkCounts.end()) {
        if (count->second > 1) {
            --count->second;
            return 0;
        }
        chunkCounts.erase(count);
        chunkLists.erase(task.localPath);
    }
    std::error_code error;
    const auto onDisk = std::filesystem::file_size(task.localPath, error);
    const bool whole = !error && static_cast<int64_t>(onDisk) == task.fileSize;
    // A smaller file is hashed whole on the hasher's threads now, read back from the cache, so that the
    // worker's thread moves bytes only; a large one's hashed prefix only needs its last part.
    if (whole && !task.hashedAside) hasher.Begin(task.localPath, task.fileSize);
    if (whole && hasher.Has(task.localPath)) {
        hasher.Extend(task.localPath, task.fileSize);
        return 2;
    }
    int64_t size = 0;
    return VerifyFileMd5(task.localPath, task.md5, size) ? 1 : -2;
}

// Tells the hasher how far each large file is final (its first byte still missing) and finishes the files
// whose digest has come. Searched from the front after every file: its report may cancel every task.
void DownloadManager::AdvanceHashing() {
    for (const auto& [path, tasks] : hashedTasks) {
        int64_t final = INT64_MAX;
        for (const DownloadTask* task : tasks) final = std::min(final, task->WrittenByte());
        hasher.Extend(path, final);
    }
    std::optional<std::string> digest;
    while (running) {
        auto it = std::find_if(hashingTasks.begin(), hashingTasks.end(), [&](const auto& task) {
            digest = hasher.Result(task->localPath);
            return digest.has_value();
        });
        if (it == hashingTasks.end()) return;
        std::unique_ptr<DownloadTask> task = std::move(*it);
        hashingTasks.erase(it);
        FinishHashedFile(std::move(task), *digest);
    }
}

void DownloadManager::ForgetHashedTask(const DownloadTask& task) {
    auto file = hashedTasks.find(task.localPath);
    if (file == hashedTasks.end()) return;
    file->second.erase(&task);
    if (file->second.empty()) hashedTasks.erase(file);
}

void DownloadManager::FinishHashedFile(std::unique_ptr<DownloadTask> task, const std::string& digest) {
    hasher.Drop(task->localPath);
    int64_t size = 0;
    // A file the hasher could not read is judged by a pass of its own.
    const bool matches = digest.empty() ? VerifyFileMd5(task->localPath, task->md5, size) : digest == task->md5;
    if (matches) {
        FinishTask(std::move(task), 0, "", running);
        return;
    }
    if (!digest.empty()) DeleteFileAt(task->localPath);
    RetryWholeFile(std::move(task));
}

void DownloadManager::FinishTask(std::unique_ptr<DownloadTask> task, int code, std::string message, bool notify) {
    task->CloseFile();
    // The record goes first, so the caller sees a finished file without one.
    if (code == 0 && message.empty()) {
        message = RemoveResumeFile(task->localPath);
        if (!message.empty()) code = -2;
        flusher.Flush(task->localPath);
    }
    if (notify && task->onFinished) task->onFinished(static_cast<int>(task->tag), code, task->url, message);
}

void DownloadManager::RetryWholeFile(std::unique_ptr<DownloadTask> task) {
    task->CloseFile();
    serverRecords.Failed(ServerOf(*task), ServerFault::WrongBytes, tick);
    task->budget.ReplyFailed(0);
    if (static_cast<size_t>(task->budget.UrlIndex()) < task->servers->size()) {
        DeleteFileAt(task->localPath);
        DeleteFileAt(ResumeFilePath(task->localPath));
        // The file's new chunks wait as after one failed attempt more.
        QueueFile(task->url, task->localPath, task->md5, task->fileSize, task->onFinished, task->onSpeed,
                  static_cast<int>(task->tag), task->budget.Requeued(), task->servers);
        AddDoneBytes(-task->fileSize);
        return;
    }
    FinishTask(std::move(task), -4, "check md5 error", running);
}

void DownloadManager::DropOtherTasksOfFile(const std::string& localPath) {
    auto drop = [&](TaskList& list) {
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->localPath != localPath) {
                ++it;
                continue;
            }
            ReleaseHandle(**it);
            (*it)->CloseFile();
            it = list.erase(it);
        }
    };
    drop(runningTasks);
    drop(waitingTasks);
    preparer.Claim(localPath);
    hasher.Drop(localPath);
    chunkCounts.erase(localPath);
    chunkLists.erase(localPath);
}

void DownloadManager::SaveChunkProgress(DownloadTask& task, int attempts) {
    auto list = chunkLists.find(task.localPath);
    if (list == chunkLists.end()) return;
    auto record = std::find_if(list->second.begin(), list->second.end(),
                               [&task](const ResumeChunk& chunk) { return chunk.index == task.chunkIndex; });
    if (record == list->second.end()) return;
    record->begin = task.WrittenByte();
    record->end = task.lastByte;
    WriteResumeFile(task.localPath, task.md5, list->second, attempts);
}

void DownloadManager::CancelAll(int mode) {
    TaskList cancelled;
    for (auto& task : runningTasks) {
        ReleaseHandle(*task);
        SaveChunkProgress(*task, 5);
        cancelled.push_back(std::move(task));
    }
    runningTasks.clear();
    cancelled.splice(cancelled.end(), waitingTasks);
    preparer.DropAll();
    cancelled.splice(cancelled.end(), hashingTasks);
    hasher.DropAll();
    for (auto& task : cancelled) FinishTask(std::move(task), 0, "cancel", false);
    chunkCounts.clear();
    chunkLists.clear();
    paused = false;
    totalBytes = 0;
    doneBytes = 0;
    speedSamples.clear();
    lastProgressTick = 0;
    lastEstimateTick = 0;
    ResetSpeedStats();
    downloadMode = mode;
    PublishRunStatus();
}
