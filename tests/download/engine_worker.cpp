/*
 * Records what the download engine reports and runs that engine on a worker thread for the tests.
 * EngineRecorder is one process-wide store guarded by a single mutex: the engine's callbacks and
 * hooks append file results and posted messages from the worker, while test threads block in
 * WaitForFile or WaitForFiles until AddFile wakes them or WaitLimit passes. EngineWorker's Init
 * registers its thread, runs the manager's Init there and posts Perform every 2000 microseconds.
 * Run hands the worker a task and blocks until that task has finished.
 */
#include "tests/download/engine_worker.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace test {

// A function-local static, so every test shares one recorder and should call Clear before queuing.
EngineRecorder& EngineRecorder::Get() {
    static EngineRecorder recorder;
    return recorder;
}

void EngineRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
    messages_.clear();
}

void EngineRecorder::AddFile(FileResult result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.push_back(std::move(result));
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    changed_.notify_all();
}

void EngineRecorder::AddMessage(PostedMessage message) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
}

bool EngineRecorder::WaitForFile(const std::string& url, FileResult& result) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs under the lock and scans in arrival order, so the earliest result for url
    // wins; false means WaitLimit ran out.
    return changed_.wait_for(lock, WaitLimit(), [&] {
        for (const FileResult& file : files_) {
            if (file.url == url) {
                result = file;
                return true;
            }
        }
        return false;
    });
}

bool EngineRecorder::WaitForFiles(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, WaitLimit(), [&] { return files_.size() >= count; });
}

std::vector<FileResult> EngineRecorder::Files() {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}

std::vector<PostedMessage> EngineRecorder::Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

void RecordFileDone(int tag, int code, const std::string& url, const std::string& message) {
    EngineRecorder::Get().AddFile({tag, code, url, message});
}

void RecordSpeed(int, double) {}

DownloadHooks RecordingHooks(SpeedLimitSetting limit) {
    DownloadHooks hooks;
    hooks.sendToMainWindow = [](uint32_t message, int64_t wParam, int64_t lParam) {
        EngineRecorder::Get().AddMessage({message, wParam, lParam});
    };
    // The limit is captured by value, so every tag reads the same setting.
    hooks.readSpeedLimit = [limit](int) { return limit; };
    return hooks;
}

EngineWorker::EngineWorker(DownloadManager& manager, DownloadConfig config)
    : kit::FrameworkThread("engine worker"), manager_(manager), config_(std::move(config)) {}

EngineWorker::~EngineWorker() { Stop(); }

void EngineWorker::Init() {
    // Registration comes first, so the repeated task below can be posted to kThreadWorker.
    kit::ThreadManager::RegisterThread(kit::kThreadWorker);
    manager_.Init(config_);
    kit::ThreadManager::PostRepeatedTask(
        kit::kThreadWorker, [this] { manager_.Perform(); }, std::chrono::microseconds(2000));
}

void EngineWorker::Cleanup() {
    manager_.Shutdown();
    kit::ThreadManager::UnregisterThread();
}

void EngineWorker::Run(std::function<void(DownloadManager&)> work) {
    // The posted task holds its own copy of the shared promise, so set_value still has a live
    // target after work returns.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this, work = std::move(work), done] {
        work(manager_);
        done->set_value();
    });
    if (finished.wait_for(WaitLimit()) != std::future_status::ready) {
        std::fprintf(stderr, "the engine worker did not run the task within the wait limit\n");
        std::abort();  // the task still refers to the caller's variables
    }
}

}  // namespace test
