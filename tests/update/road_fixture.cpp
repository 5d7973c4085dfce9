/*
 * Drives the update road on real kit threads against a local nginx and records where it ends. One
 * process-wide RoadRecorder, reached through Recorder(), collects three things: the main window's
 * messages on the UI thread, the pre-download notices, and the first hand-over, which the
 * RecordedState doubles report when the road makes them current. RoadTest starts nginx once per
 * suite and gives each case its own URL folder, temporary folder and working directory.
 * StartThreads brings up the UI thread before the worker, and StartRoad or RunRoad then enter the
 * road's first state on the worker. Results come back through RunRoad's record, CaseRequests and
 * MapOf.
 */
#include "tests/update/road_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "kit/base/message_loop.h"
#include "kit/base/thread_manager.h"
#include "platform/machine_facts.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/wait.h"
#include "update/road.h"
#include "util/files.h"
#include "util/md5.h"
#include "util/paths.h"

namespace test {

// Called in SetUp before the threads start, so no case sees what the case before it left in the
// shared recorder.
void RoadRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    handedOver_ = false;
    handOver_ = HandOverRecord{};
    notices_ = 0;
}

void RoadRecorder::AddMessage(WindowMessageRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(record);
}

// Later hand-overs are dropped without waking anyone, so a waiter always gets the first one; the
// notify comes after the lock is released, so a woken waiter can take the mutex at once.
void RoadRecorder::SetHandOver(HandOverRecord record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handedOver_) return;  // the first hand-over is the road's end
        handedOver_ = true;
        handOver_ = std::move(record);
    }
    changed_.notify_all();
}

void RoadRecorder::CountNotice() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++notices_;
}

bool RoadRecorder::WaitForHandOver(HandOverRecord& record) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a hand-over recorded before the wait began, and spurious wake-ups;
    // false means none came within WaitLimit(), and record is left untouched.
    if (!changed_.wait_for(lock, WaitLimit(), [&] { return handedOver_; })) return false;
    record = handOver_;
    return true;
}

std::vector<WindowMessageRecord> RoadRecorder::Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

int RoadRecorder::Notices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}

RoadRecorder& Recorder() {
    // Built once, in a thread-safe way, and alive until the process ends, so every case and every
    // thread share this recorder.
    static RoadRecorder recorder;
    return recorder;
}

namespace {

// Stands for the state the road handed over to; records itself when it becomes current.
class RecordedState : public State {
public:
    RecordedState(StateType type, int mode, std::string error, std::string detail) : State(mode), type_(type) {
        this->error = std::move(error);
        this->detail = std::move(detail);
    }
    StateType GetType() const override { return type_; }
    // Recording on entry, not on construction, makes the record mean that the road actually made
    // this state current.
    void OnEnter(State*) override { Recorder().SetHandOver({type_, mode, error, detail}); }
    void OnUpdate() override {}
    void OnExit(State*) override {}

private:
    StateType type_;
};

}  // namespace

// applyUpdate takes its mode from the road, while enterGame and exception always carry kModeGame.
// The pre-download notice is counted and its onClosed is posted straight to the UI thread, as if
// the player had closed it at once, so the road goes on without a dialog.
RoadHandOver RecordingHandOver() {
    RoadHandOver handOver;
    handOver.applyUpdate = [](const Road& road) {
        return std::make_unique<RecordedState>(StateTypeApplyUpdate, road.mode, "", "");
    };
    handOver.enterGame = [] { return std::make_unique<RecordedState>(StateTypeEnterGame, kModeGame, "", ""); };
    handOver.exception = [](const std::string& error, const std::string& detail) {
        return std::make_unique<RecordedState>(StateTypeException, kModeGame, error, detail);
    };
    handOver.showPreDownloadUnfinished = [](std::function<void()> onClosed) {
        Recorder().CountNotice();
        kit::ThreadManager::PostTask(kit::kThreadUi, std::move(onClosed));
    };
    return handOver;
}

RecordingUiThread::RecordingUiThread() : kit::FrameworkThread("test ui") {}
RecordingUiThread::~RecordingUiThread() { Stop(); }

// Runs on the new thread. Registering it as kThreadUi makes tasks posted to the UI land here, and
// the window of class Launcher becomes LauncherData's main window, so whatever is sent to that
// window reaches the recorder; the handler answers 0 to every message.
void RecordingUiThread::Init() {
    kit::ThreadManager::RegisterThread(kit::kThreadUi);
    platform::WindowSpec spec;
    spec.className = "Launcher";
    spec.handler = [](const platform::WindowMessage& message) -> uint64_t {
        Recorder().AddMessage({message.message, message.wParam, message.lParam});
        return 0;
    };
    LauncherData::Instance().SetMainWindow(platform::RegisterWindow(spec));
}

void RecordingUiThread::Cleanup() {
    LauncherData& data = LauncherData::Instance();
    const platform::WindowHandle window = data.mainWindow;
    data.SetMainWindow(platform::kNoWindow);
    platform::UnregisterWindow(window);
    kit::ThreadManager::UnregisterThread();
}

RoadWorker::RoadWorker(DownloadConfig config) : config_(std::move(config)) {
    // Telemetry goes to a closed port unless the case serves it.
    if (config_.trackUrl.empty()) config_.trackUrl = std::string(kClosedLocalUrl) + "track";
}
RoadWorker::~RoadWorker() { Stop(); }

void RoadWorker::Init() {
    MiscThread::Init();
    // The tick is queued but cannot run before Init returns: the engine is set up again for the test's servers
    // and the state machine counts as started, so the case chooses the first state.
    DownloadManager::Instance().Shutdown();
    DownloadManager::Instance().Init(config_);
    LauncherData::Instance().stateMachineStarted = true;
}

// The task copies work, but what work captures may live on the caller's stack, so Run does not
// return before the task has run. The promise sits behind a shared_ptr because std::function needs
// a copyable callable and a promise is move-only.
void RoadWorker::Run(const std::function<void()>& work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    kit::ThreadManager::PostTask(kit::kThreadWorker, [work, done] {
        work();
        done->set_value();
    });
    if (finished.wait_for(WaitLimit()) != std::future_status::ready) {
        ADD_FAILURE() << "the worker did not run the task within 60 s";
        std::abort();  // the task still refers to the caller's variables
    }
}

std::string Md5Of(const std::string& bytes) { return Md5OfBytes(bytes.data(), bytes.size()); }

std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overloads end the walk on an error instead of throwing, so a missing folder
    // gives an empty list and a failure midway keeps what was already found.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // generic_string uses '/' on every platform, so results compare with names such as
        // "game/b.bin"; the sort makes the order independent of the walk.
        if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::unique_ptr<TempDir> RoadTest::serverFolder;
std::unique_ptr<NginxServer> RoadTest::nginx;
int RoadTest::caseCount = 0;

void RoadTest::SetUpTestSuite() {
    // Facts with white space in the computer name, which the gate path must not carry.
    platform::MachineFacts facts;
    facts.computerName = "road host";
    facts.cpuidLeaf0 = {22, 0x756E6547, 0x49656E69, 0x6C65746E};
    facts.adapterAddresses = std::vector<std::vector<uint8_t>>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    platform::SetMachineFacts(facts);
    serverFolder = std::make_unique<TempDir>();
    std::filesystem::create_directories(serverFolder->Path() / "www");
    IsolateLauncherPaths(serverFolder->Path() / "machine");
    nginx = std::make_unique<NginxServer>(serverFolder->Path() / "nginx", serverFolder->Path() / "www");
    std::string error;
    ASSERT_TRUE(nginx->Start(&error)) << error;
}

void RoadTest::TearDownTestSuite() {
    nginx.reset();
    serverFolder.reset();
    // The suite's machine folder is gone: no later case of the process may reach into it.
    ClearLauncherPaths();
}

void RoadTest::SetUp() {
    FreshLauncherTest::SetUp();
    ASSERT_TRUE(nginx);
    // Pre-increment, so the first case of the process is case1 and its files are served below
    // www/case1/.
    caseName = "case" + std::to_string(++caseCount);
    launcherDir = folder.Path() / "launcher";
    gameDir = folder.Path() / "game";
    std::filesystem::create_directories(launcherDir);
    previousDir = std::filesystem::current_path();
    // The launcher's folder is its current folder, so each case runs in its own launcherDir;
    // previousDir is restored in TearDown.
    std::filesystem::current_path(launcherDir);
    Recorder().Clear();
    SetRoadHandOver(RecordingHandOver());
    LauncherData::Instance().SetGameFolder(gameDir.string());
}

void RoadTest::TearDown() {
    // The worker is stopped before the UI thread it posts to, and then the default hand-over is
    // restored, so no recording double outlives the case.
    worker.reset();
    ui.reset();
    SetRoadHandOver(RoadHandOver{});
    std::filesystem::current_path(previousDir);
}

void RoadTest::Serve(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path file = serverFolder->Path() / "www" / caseName / relative;
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(WriteFileAtomic(file.string(), bytes));
}

std::string RoadTest::CaseUrl(const std::string& sub) const { return nginx->BaseUrl() + caseName + "/" + sub + "/"; }

std::vector<std::string> RoadTest::CaseRequests() const {
    std::vector<std::string> uris;
    const std::string prefix = "/" + caseName + "/";
    for (const NginxRequest& request : nginx->AccessLog()) {
        // The slice keeps the prefix's last slash, so /case3/cdn/b.bin becomes /cdn/b.bin. Query
        // strings stay, other cases' lines are skipped, and the log's order is kept.
        if (request.uri.compare(0, prefix.size(), prefix) == 0) uris.push_back(request.uri.substr(prefix.size() - 1));
    }
    return uris;
}

void RoadTest::StartThreads(const DownloadConfig& config) {
    // The UI thread is started and waited for first, so kThreadUi is registered and the main
    // window is set before the worker's Init runs. An ASSERT failure here only leaves this method,
    // so callers must check HasFatalFailure.
    ui = std::make_unique<RecordingUiThread>();
    ASSERT_TRUE(ui->Start());
    ui->WaitStarted();
    worker = std::make_unique<RoadWorker>(config);
    ASSERT_TRUE(worker->Start());
    worker->WaitStarted();
}

void RoadTest::StartRoad(int mode, const std::function<void()>& before) {
    DownloadConfig config;
    config.gateUrls = {CaseUrl("gate")};
    config.caFile = nginx->CaFile();
    config.connectTimeoutSeconds = 5;
    config.requestStallSeconds = 20;
    config.stallTimeoutMs = 10000;
    StartThreads(config);
    if (HasFatalFailure()) return;
    // before is captured by reference, which Run's wait allows; it runs on the worker ahead of the
    // first state, so it can seed worker-owned data such as versionMaps.
    worker->Run([mode, &before] {
        if (before) before();
        LauncherData::Instance().ChangeState(Road::OfMode(mode).MakePrepare());
    });
}

HandOverRecord RoadTest::RunRoad(int mode, const std::function<void()>& before) {
    StartRoad(mode, before);
    if (HasFatalFailure()) return {};
    HandOverRecord record;
    // EXPECT rather than ASSERT: on a timeout, record keeps type -1, so the case's own type checks
    // fail too instead of the case stopping here.
    EXPECT_TRUE(Recorder().WaitForHandOver(record));
    // Whatever the worker posted to the UI before the hand-over has arrived once this task runs.
    auto flushed = std::make_shared<std::promise<void>>();
    std::future<void> done = flushed->get_future();
    kit::ThreadManager::PostTask(kit::kThreadUi, [flushed] { flushed->set_value(); });
    EXPECT_EQ(done.wait_for(WaitLimit()), std::future_status::ready);
    return record;
}

VersionMap RoadTest::MapOf(const std::string& key) {
    VersionMap map;
    // versionMaps is read on the worker, where the road changes it; operator[] makes an empty map
    // for an absent key, so such a key reads as having no entries.
    worker->Run([&] { map = LauncherData::Instance().versionMaps[key]; });
    return map;
}

}  // namespace test
