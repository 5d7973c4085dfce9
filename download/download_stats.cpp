/*
 * Keeps the engine's progress and speed figures and posts each to the main window at most once a
 * second. AddDoneBytes counts written bytes and refreshes the shared tick, which AddSpeedSample
 * then uses to pace its estimate. AddSpeedSample averages the last 60 speed samples, scales the
 * average by the number of running transfers and derives the remaining seconds. TogglePause and
 * ApplySpeedLimit stop, resume or re-limit every running transfer. The report helpers pass speed
 * and estimated bytes to the hooks only while a speed is known.
 */
#include <algorithm>

#include "download/download_manager.h"
#include "download/engine_messages.h"
#include "download/telemetry_actions.h"
#include "platform/clock.h"
#include "util/strings.h"

void DownloadManager::AddDoneBytes(int64_t n) {
    // A negative n, as when a whole file is fetched again, never drives the count below zero.
    doneBytes = std::max<int64_t>(0, doneBytes + n);
    if (paused) return;
    // Bytes may be counted between transfer loops (a check of present files), when the loop's tick is old.
    tick = platform::TickCount();
    // The unsigned difference stays correct across tick wraparound, and the last progress is
    // posted as soon as done reaches total, whatever the interval.
    if (static_cast<uint32_t>(tick - lastProgressTick) >= 1000 || doneBytes >= totalBytes) {
        lastProgressTick = tick;
        Send(MSG_DOWNLOAD_PROGRESS, totalBytes, doneBytes);
    }
}

int DownloadManager::TransferProgressCallback(void* taskPointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* task = static_cast<DownloadTask*>(taskPointer);
    // Returning 0 lets the transfer go on; callbacks for tasks that are no longer running change
    // nothing.
    if (task == nullptr || !task->manager->running || !task->manager->IsRunningTask(task)) return 0;
    curl_off_t speed = 0;
    if (curl_easy_getinfo(task->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK && task->onSpeed) {
        task->manager->currentFile = task->localPath;
        task->onSpeed(static_cast<int>(task->tag), static_cast<double>(speed));
    }
    return 0;
}

void DownloadManager::AddSpeedSample(double bytesPerSecond) {
    speedSamples.push_back(bytesPerSecond);
    while (speedSamples.size() > 60) speedSamples.pop_front();
    if (paused) return;
    // Paced by the tick that AddDoneBytes or the other methods last stored, not by a fresh clock
    // read.
    if (static_cast<uint32_t>(tick - lastEstimateTick) < 1000) return;
    lastEstimateTick = tick;
    int64_t sum = 0;
    for (double sample : speedSamples) sum += static_cast<int64_t>(sample);
    // The list is never empty here, since a sample was just pushed. For example, samples 100 and
    // 200 average 150, and with 3 running transfers the speed is 450.
    const int64_t average = sum / static_cast<int64_t>(speedSamples.size());
    currentSpeed = average * std::max<int64_t>(1, static_cast<int64_t>(runningTasks.size()));
    const int64_t remaining = totalBytes >= doneBytes && currentSpeed > 0 ? (totalBytes - doneBytes) / currentSpeed : 0;
    // Only after more than 30 samples, so the slow start of a download never sets the lowest
    // speed.
    if (currentSpeed < lowestSpeed && speedSamples.size() > 30) {
        lowestSpeed = currentSpeed;
        lowestSpeedLocation = currentFile;
    }
    if (currentSpeed > highestSpeed) highestSpeed = currentSpeed;
    estimateBytes = doneBytes;
    Send(MSG_DOWNLOAD_SPEED, remaining, currentSpeed);
}

void DownloadManager::ResetSpeedStats() {
    currentSpeed = 0;
    // A large starting value, so the first qualifying speed becomes the lowest.
    lowestSpeed = 100000000000LL;
    highestSpeed = 0;
    lowestSpeedLocation.clear();
    estimateBytes = 0;
}

void DownloadManager::TogglePause() {
    tick = platform::TickCount();
    if (paused) {
        paused = false;
        PublishRunStatus();
        for (auto& task : runningTasks) {
            // Paused time counts toward no time-out and toward no rate.
            task->lastDataTick = tick;
            task->limitPaused = false;
            // Each task's limit is set again before it is let go.
            SetTaskLimit(*task, task->receiveLimit);
            curl_easy_pause(task->handle, CURLPAUSE_CONT);
        }
        ResetSpeedStats();
        if (hooks.reportDetail) hooks.reportDetail(kDetailDownloadResumed, "", "", "");
        Send(MSG_DOWNLOAD_PAUSED, 0, 0);
        return;
    }
    paused = true;
    PublishRunStatus();
    for (auto& task : runningTasks) {
        task->pausedDuringAttempt = true;
        curl_easy_pause(task->handle, CURLPAUSE_ALL);
    }
    Send(MSG_DOWNLOAD_PAUSED, 0, 1);
    ReportStep("pause");
    ReportDetail(kDetailDownloadPaused);
}

void DownloadManager::ApplySpeedLimit(int mode) {
    if (mode != downloadMode) return;
    const curl_off_t limit = static_cast<curl_off_t>(ReceiveLimit());
    tick = platform::TickCount();
    for (auto& task : runningTasks) {
        curl_easy_setopt(task->handle, CURLOPT_MAX_RECV_SPEED_LARGE, limit);
        SetTaskLimit(*task, limit);
    }
    // Samples taken under the old limit would skew the next average.
    speedSamples.clear();
}

void DownloadManager::ReportStep(const std::string& word) {
    if (currentSpeed <= 0 || !hooks.reportStep) return;
    hooks.reportStep(FormatSize(static_cast<uint64_t>(currentSpeed)), FormatSize(static_cast<uint64_t>(estimateBytes)),
                     word);
}

void DownloadManager::ReportDetail(const std::string& actionId) {
    if (currentSpeed <= 0 || !hooks.reportDetail) return;
    // The time the bytes done would take at the current speed: 10 MiB at 1 MiB/s gives 10 s; the
    // check above rules out a division by zero.
    const int64_t seconds = estimateBytes / currentSpeed;
    hooks.reportDetail(actionId, FormatSize(static_cast<uint64_t>(currentSpeed)),
                       FormatSize(static_cast<uint64_t>(estimateBytes)), FormatDuration(static_cast<int32_t>(seconds)));
}
