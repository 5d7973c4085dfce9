/*
 * Carries out the launcher's actions on the game and its resources. Game-window messages and
 * resource reloads are posted between the UI thread and the worker, and each lookup of the game
 * client's window uses one Snapshot so the window and the folder agree. RunGame pairs with
 * game_watch: it opens a watch before the spawn and either drops it on failure or lets the exit
 * callback end it. Folder checks all build paths with NormalizePath and refuse an empty game
 * folder.
 */
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "core/game_client.h"
#include "core/game_watch.h"
#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "kit/base/thread_manager.h"
#include "kit/model/global_skin.h"
#include "kit/model/skin.h"
#include "platform/process.h"
#include "platform/url_opener.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// A hung game client never holds the worker longer than this.
constexpr std::chrono::milliseconds kGameSendTimeout{2000};

// Only readability is tested; the file is not kept open.
bool CanOpenForReading(const std::string& path) { return CanReadFile(path); }

}  // namespace

void LauncherData::SendToGameWindow(uint32_t message, uint64_t wParam, uint64_t lParam) {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [this, message, wParam, lParam] {
        const SharedFields shared = Snapshot();
        // The window is found at send time on the worker, from one snapshot of the handle and the
        // game folder.
        platform::WindowHandle window = FindGameClientWindow(shared.gameWindow, shared.envConfig.gamePath);
        if (window != platform::kNoWindow)
            platform::SendWindowMessage(window, message, wParam, lParam, kGameSendTimeout);
    });
}

GameStart LauncherData::RunGame(const std::string& argument) {
    std::string gamePath = GameFolder();
    if (gamePath.empty()) return {false, "Start Failed:no game folder"};
    std::string executable = NormalizePath(gamePath, true) + kGameExeName;
    platform::SpawnOptions options;
    options.workingDir = gamePath;
    // Raised before the spawn, so the count already holds this watch whenever the exit callback
    // runs.
    BeginGameWatch();
    // An argument vector: a game folder with blanks can never start a program whose path is a prefix of it.
    GameStart start;
    // An empty argument is sent as "empty", so the game always gets one argument.
    start.started = platform::StartDetachedProcess(executable, {argument.empty() ? std::string("empty") : argument},
                                                   options, [](int /*code*/) { EndGameWatchOnceTheGameIsOver(); });
    // The failure text carries errno's message and the executable path; DropGameWatch undoes the
    // count without showing the launcher.
    if (!start.started) {
        start.failure = std::string("Start Failed:") + std::strerror(errno) + "(" + executable + ")";
        DropGameWatch();
    }
    // The step is reported whether or not the start succeeded.
    ReportLauncherStep("rungame", "", "", "", "pre_install", false);
    return start;
}

void LauncherData::Repair() {
    const std::string gamePath = GameFolder();
    // An empty path is no folder at all: joined with a name it would point into the root folder.
    if (!gamePath.empty()) {
        const std::string folder = NormalizePath(gamePath, true);
        // Only files that can be opened are deleted, so a missing one is skipped.
        for (const char* name : {"VOSK_Data/Resources/unity default resources", "version_map.txt"}) {
            if (CanOpenForReading(folder + name)) DeleteFileAt(folder + name);
        }
    }
    // The update run starts even when no game folder is set.
    StartUpdate(false);
}

bool LauncherData::ActivateGameWindow() {
    const SharedFields shared = Snapshot();
    platform::WindowHandle window = FindGameClientWindow(shared.gameWindow, shared.envConfig.gamePath);
    if (window == platform::kNoWindow) return false;
    platform::RequestRestoreWindow(window);
    platform::RequestRaiseWindow(window);
    return true;
}

bool LauncherData::GameExeExists(const std::string& folder) {
    // An empty folder means the game folder; when both are empty the answer is false.
    std::string base = folder.empty() ? GameFolder() : folder;
    return !base.empty() && CanOpenForReading(NormalizePath(base, true) + kGameExeName);
}

bool LauncherData::HasTmpVersionMap() {
    std::string gamePath = GameFolder();
    return !gamePath.empty() && CanOpenForReading(NormalizePath(gamePath, true) + "tmp_version_map.txt");
}

void LauncherData::TogglePause() {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [] { DownloadManager::Instance().TogglePause(); });
}

void LauncherData::OpenUrl(const std::string& urlOrKey, bool isKey) {
    // No main window, an empty text or an unknown link key all leave the call without opening
    // anything.
    if (mainWindow == platform::kNoWindow || urlOrKey.empty()) return;
    std::string address = urlOrKey;
    if (isKey) {
        auto found = links.find(urlOrKey);
        if (found == links.end()) return;
        address = found->second;
    }
    platform::OpenUrl(address);
}

void LauncherData::LoadResources(std::function<void()> callback) {
    // The callback is moved into the UI task and posted back to the worker only after the reload;
    // MSG_LINKS_READY goes out only when the configuration loaded.
    kit::ThreadManager::PostTask(kit::kThreadUi, [this, callback = std::move(callback)]() mutable {
        OpenResourceZip();
        kit::GlobalSkin().Reload();
        SetResourcesChanged(0);
        if (LoadCommonConfig()) SendToMainWindow(MSG_LINKS_READY, 0, 0);
        if (callback) kit::ThreadManager::PostTask(kit::kThreadWorker, std::move(callback));
    });
}

bool LauncherData::AcceptGameClientMessage(const platform::WindowMessage& message) {
    std::string gamePath = GameFolder();
    // A message from any other process is refused before its kind is looked at.
    if (!IsGameClientProcess(message.senderPid, gamePath)) return false;
    if (message.message != MSG_GAME_WINDOW) return true;
    std::optional<platform::WindowInfo> window = platform::GetWindowInfo(message.lParam);
    // Example: MSG_GAME_WINDOW whose lParam window belongs to another process returns false and
    // leaves gameWindow unchanged.
    if (!window || window->pid != message.senderPid) return false;
    SetGameWindow(message.lParam);
    return true;
}
