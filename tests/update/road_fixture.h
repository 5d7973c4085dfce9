#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/misc_thread.h"
#include "core/version_map.h"
#include "download/download_manager.h"
#include "kit/base/framework_thread.h"
#include "platform/window_directory.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/version_map_text.h"
#include "update/road_handover.h"

namespace test {

struct WindowMessageRecord {
    uint64_t message = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
    bool operator==(const WindowMessageRecord&) const = default;
};

// What the road handed over to: the next state's type and mode and the failing state's texts.
struct HandOverRecord {
    int type = -1;
    int mode = -1;
    std::string error;
    std::string detail;
};

// Records what reaches the main window and where the road handed over (any thread).
class RoadRecorder {
public:
    void Clear();
    void AddMessage(WindowMessageRecord record);
    void SetHandOver(HandOverRecord record);
    void CountNotice();
    bool WaitForHandOver(HandOverRecord& record);
    std::vector<WindowMessageRecord> Messages();
    int Notices();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WindowMessageRecord> messages_;
    bool handedOver_ = false;
    HandOverRecord handOver_;
    int notices_ = 0;
};

RoadRecorder& Recorder();

// The hand-over doubles: states that only record that they were made and wait.
RoadHandOver RecordingHandOver();

// Thread 0: runs the tasks that LauncherData posts to the UI; the main window is a real window of the
// window directory whose handler records every message.
class RecordingUiThread : public kit::FrameworkThread {
public:
    RecordingUiThread();
    ~RecordingUiThread() override;

protected:
    void Init() override;
    void Cleanup() override;
};

// Thread 1: the launcher's own worker, its engine set to the test's servers and the machine's first state
// left to the test.
class RoadWorker : public MiscThread {
public:
    explicit RoadWorker(DownloadConfig config);
    ~RoadWorker() override;
    // Runs work on the worker between ticks and waits for it (the program ends when it does not run).
    void Run(const std::function<void()>& work);

protected:
    void Init() override;

private:
    DownloadConfig config_;
};

std::string Md5Of(const std::string& bytes);
// Every regular file below folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

// One nginx for the whole program; each case serves from its own folder below the root.
class RoadTest : public FreshLauncherTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Serves bytes at "<case>/<relative>".
    void Serve(const std::string& relative, const std::string& bytes);
    // Base URL of this case's folder "<case>/<sub>/".
    std::string CaseUrl(const std::string& sub) const;
    // The access log lines of this case, as request URIs without the "/<case>" prefix.
    std::vector<std::string> CaseRequests() const;
    // Starts the recording UI thread and the road's worker with the engine's settings.
    void StartThreads(const DownloadConfig& config);
    // Starts the threads and the road of the mode (after `before` ran on the worker): its first state is entered.
    void StartRoad(int mode, const std::function<void()>& before = {});
    // Starts the road and waits for its hand-over.
    HandOverRecord RunRoad(int mode, const std::function<void()>& before = {});
    VersionMap MapOf(const std::string& key);

    static std::unique_ptr<TempDir> serverFolder;
    static std::unique_ptr<NginxServer> nginx;
    static int caseCount;

    TempDir folder;
    std::filesystem::path launcherDir;
    std::filesystem::path gameDir;
    std::string caseName;
    std::filesystem::path previousDir;
    std::unique_ptr<RecordingUiThread> ui;
    std::unique_ptr<RoadWorker> worker;
};

}  // namespace test
