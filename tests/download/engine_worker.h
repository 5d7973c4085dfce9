#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_manager.h"
#include "kit/base/framework_thread.h"
#include "kit/base/thread_manager.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"

namespace test {

// What the engine reported through its callbacks and hooks, recorded from the worker thread.
struct FileResult {
    int tag = 0;
    int code = 0;
    std::string url;
    std::string message;
};

struct PostedMessage {
    uint32_t message = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
};

class EngineRecorder {
public:
    static EngineRecorder& Get();
    void Clear();
    void AddFile(FileResult result);
    void AddMessage(PostedMessage message);
    // Waits until a result for url came (the first one is returned).
    bool WaitForFile(const std::string& url, FileResult& result);
    bool WaitForFiles(size_t count);
    std::vector<FileResult> Files();
    std::vector<PostedMessage> Messages();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FileResult> files_;
    std::vector<PostedMessage> messages_;
};

// The callbacks the tests hand to the engine.
void RecordFileDone(int tag, int code, const std::string& url, const std::string& message);
void RecordSpeed(int tag, double bytesPerSecond);
DownloadHooks RecordingHooks(SpeedLimitSetting limit = SpeedLimitSetting{});

// The engine's worker: a framework thread registered as thread 1 that runs DownloadManager::Perform every 2 ms.
// Init runs the manager's Init on the thread; Stop shuts the manager down there.
class EngineWorker : public kit::FrameworkThread {
public:
    EngineWorker(DownloadManager& manager, DownloadConfig config);
    ~EngineWorker() override;

    // Runs work on the worker between ticks and waits for it.
    void Run(std::function<void(DownloadManager&)> work);

protected:
    void Init() override;
    void Cleanup() override;

private:
    DownloadManager& manager_;
    DownloadConfig config_;
};

}  // namespace test
