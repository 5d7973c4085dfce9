#include "app/main_thread.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/exit_deadline.h"
#include "app/skin_kit_start.h"
#include "app/stale_temporaries.h"
#include "core/exit_decision.h"
#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "kit/base/thread_manager.h"
#include "kit/model/global_skin.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"
#include "resources/embedded.h"
#include "update/enter_game_state.h"

namespace {

constexpr std::chrono::microseconds kUiTickPeriod{500000};
// A stopping worker gives up its requests and transfers at once and cuts its hashing at the next slice.
constexpr std::chrono::milliseconds kWorkerAnswerLimit{10000};

std::optional<std::string_view> EmbeddedFontBytes(std::string_view fileName) {
    std::span<const unsigned char> bytes = EmbeddedFont(fileName);
    if (bytes.empty()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The skin archive, the view's fonts, global.xml and the UI language's table, then the common
// configuration (which the launcher can do without).
void StartSkinKit() {
    LauncherData& data = LauncherData::Instance();
    data.OpenResourceZip();
    kit::Skin& skin = kit::GlobalSkin();
    InstallSkinView(skin);
    skin.Start("resources/", "themes/default", data.skinLanguageCode);
    skin.MakeCurrent();
    data.LoadCommonConfig();
}

}  // namespace

MainThread::MainThread() : FrameworkThread("MainThread") {}

std::unique_ptr<kit::MessageLoop> MainThread::CreateLoop() { return CreateUiThreadLoop(); }

MainThread::~MainThread() {
    Stop();
    miscThread_.reset();
}

void MainThread::Init() {
    LauncherData::Instance().Init(EmbeddedFontBytes);
    RemoveStaleGameTemporaries(LauncherData::Instance().GameFolder());
    kit::ThreadManager::RegisterThread(kit::kThreadUi);
    miscThread_ = std::make_unique<MiscThread>();
    // The worker's start-up (versions loaded) is complete before the UI goes on.
    if (miscThread_->Start()) miscThread_->WaitStarted();
    StartUiApplication();
    StartSkinKit();
    kit::ThreadManager::PostRepeatedTask(kit::kThreadUi, ToWeakCallback([] { UiTick(); }), kUiTickPeriod, -1);
    // A confirmed launcher restart closes the main window; the exit then starts the new launcher.
    SetMainWindowCloser(CloseMainWindow);
    OpenMainWindow();
}

void MainThread::Cleanup() {
    if (loopEnded_) loopEnded_();
    // The skin kit lets go of its archive.
    kit::GlobalArchive().Close();
    // Transfers and blocking requests in progress on the worker give up early.
    DownloadManager::Instance().StopRunning();
    if (miscThread_) {
        // A worker stuck in a file call (a disk that no longer answers) never ends: the exit then ends without it
        // and without the second stage, whose pending work the worker holds.
        ExitDeadline answered(kWorkerAnswerLimit, kWorkerStuckExitCode);
        miscThread_->Stop();
    }
    miscThread_.reset();
    kit::ThreadManager::UnregisterThread();
    // The pending flags are read only now that the worker has ended.
    StartPendingSecondStage();
}

void UiTick() { LauncherData::Instance().SendToMainWindow(MSG_PREDLC_TICK, 0, 0); }
