#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <curl/curl.h>

#include "download/attempt_budget.h"
#include "download/chunk_writer.h"
#include "download/download_callbacks.h"

class DownloadManager;

// One queued or running ranged transfer: a whole file or one 32 MiB chunk of it.
struct DownloadTask {
    DownloadTask() = default;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;
    ~DownloadTask();

    DownloadManager* manager = nullptr;  // the engine that runs the task
    std::string url;                     // relative path, as the caller gave it
    std::string localPath;               // target file
    std::string md5;                     // expected MD5 of the whole file, or empty
    CURL* handle = nullptr;              // pooled transfer handle while running
    int file = -1;                       // target file descriptor while running
    uint32_t tag = 0;
    uint32_t lastFlushTick = 0;
    uint32_t chunkIndex = 0;
    int64_t nextByte = 0;  // next file offset to fetch: received, while a transfer runs, not yet written
    int64_t lastByte = 0;  // last offset of the range, inclusive
    int64_t fileSize = 0;
    FileDoneCallback onFinished = nullptr;
    SpeedCallback onSpeed = nullptr;

    // The server list the file was queued with; retries stay on it whatever later replies set.
    std::shared_ptr<const std::vector<std::string>> servers;
    // Attempts on the servers, and the pause before the next one: the task waits until the budget's pause has
    // passed since retryFromTick.
    AttemptBudget budget;
    uint32_t retryFromTick = 0;
    // The parts of the current server since the last judgement, judged together against the speed floor as one
    // transfer is: their bytes, and the time of their transfers and of the pauses the server's parts earned
    // (not the time spent waiting for a free transfer).
    uint32_t partsMs = 0;
    int64_t partsBytes = 0;

    // Per attempt: the response being received and what this attempt achieved.
    long status = 0;                // status of the last response head
    int64_t retryAfterMs = -1;      // its Retry-After in ms, -1 when absent
    int alongsideAtStart = 0;       // transfers running on the same server when the attempt started
    int64_t rangeStart = -1;        // Content-Range start of a 206, -1 when absent
    int64_t rangeEnd = -1;          // and its last byte
    bool bodyAccepted = false;      // the response was judged and its body may be written
    int64_t streamOffset = 0;       // file offset of the next body byte received
    int64_t attemptStartByte = 0;   // nextByte when the attempt started
    uint32_t attemptStartTick = 0;  // tick when the attempt started
    uint32_t lastDataTick = 0;      // tick of the last body byte (or of the start)
    bool pausedDuringAttempt = false;
    int writeErrno = 0;     // set when a write to the file failed
    // The current transfer's writes, made by the engine's writer; none once the transfer has ended and its
    // writes are settled.
    std::shared_ptr<WriteStream> writes;
    bool prepared = false;  // its file was handed to the engine's preparer while it waited

    // A large file's MD5 is built by the engine's hasher from the file's final prefix while it arrives; the
    // engine keeps such tasks in an index of their own while they live.
    bool hashedAside = false;

    // The receive limit in bytes per second (0 none), counted from limitStartTick.
    int64_t receiveLimit = 0;
    uint32_t limitStartTick = 0;
    int64_t limitBytes = 0;
    bool limitPaused = false;  // held back by the limit, not by the player

    // The reply's rate against the speed floor: bytes received since floorStartTick (header lines and body),
    // counted from the first byte of the attempt's reply and again from every limit change and resume.
    bool replyStarted = false;
    uint32_t floorStartTick = 0;
    int64_t floorBytes = 0;

    bool RangeComplete() const { return nextByte > lastByte; }
    // The next file offset whose byte is not in the file yet.
    int64_t WrittenByte() const { return writes ? writes->written.load() : nextByte; }
    void CloseFile() {
        if (file >= 0) ::close(file);
        file = -1;
    }
};
