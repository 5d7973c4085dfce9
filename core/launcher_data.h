#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/content_lists.h"
#include "core/dialog_requests.h"
#include "core/env_config.h"
#include "core/game_client.h"
#include "core/idle_clock.h"
#include "core/install_log.h"
#include "core/pending_work.h"
#include "core/run_status.h"
#include "core/server_config.h"
#include "core/settings_change.h"
#include "core/shared_fields.h"
#include "core/version_map.h"
#include "kit/model/common_config.h"
#include "platform/window_directory.h"
#include "util/fonts.h"

class State;

// The window property that marks the launcher's main window for a second instance; its value is the
// window's own handle.
inline constexpr const char* kLauncherWindowProperty = "_VRN_LAUNCHER_";

// The launcher's central object, reached from both threads. What both threads use is kept in
// SharedFields behind its accessors; each public field names the one thread that owns it.
class LauncherData {
public:
    static LauncherData& Instance();

    LauncherData();
    ~LauncherData();
    LauncherData(const LauncherData&) = delete;
    LauncherData& operator=(const LauncherData&) = delete;

    // UI thread, before the worker exists: save folder, settings, install log, channel, language,
    // service overrides, fonts (from the embedded bytes; none without a lookup). Returns whether the
    // fonts are in place.
    bool Init(const FontBytesLookup& embeddedFonts = {});
    // UI thread: marks the window as the launcher's main window (null clears the mark).
    void SetMainWindow(platform::WindowHandle window);
    // Worker, at its start: download manager, update flags, version keys, pre-download folders,
    // versions.
    void ResetVersions();
    // Worker, at its end: download manager off, states destroyed without OnExit, version keys erased.
    void Shutdown();

    // Worker: makes `next` current (takes ownership), unless it has the current state's type and, like
    // the current one's, a zero or non-zero mode: then it is discarded. The replaced state lives until
    // ReleaseRetiredStates.
    void ChangeState(std::unique_ptr<State> next);
    // Worker, when no state operation is on the stack (after each worker task): destroys the states
    // that ChangeState replaced.
    void ReleaseRetiredStates();
    // Worker: copies the current state's type and mode, the job's phase and the paused flag into
    // runStatus.
    void PublishRunStatus();
    // Any thread: posts the message to the UI thread, which sends it to the main window when there is
    // one; so it arrives on a later turn of the UI loop, also when called on the UI thread.
    void SendToMainWindow(uint32_t message, uint64_t wParam, uint64_t lParam);

    // Settings records in the save folder (launcher_data_settings.cpp). Loads give false when the file
    // cannot be read or parsed; saves go through a temporary file and ignore failures.
    bool LoadEnvConfig();
    void SaveEnvConfig();
    bool LoadInstallLog();
    void SaveInstallLog();
    void LoadChannel();
    void LoadSettingJson();
    // UI thread: takes over the settings window's edited copy, writes the autostart value, saves,
    // posts new speed limits to the worker and, when anything changed, queues the settings report.
    // Returns what changed.
    SettingsChange ApplySettings(const EnvConfig& edited);

    // Version keys and local versions (launcher_data_versions.cpp).
    // The map under key becomes empty (created when missing); returns it.
    VersionMap& ResetVersionMap(const std::string& key);
    void LoadLauncherVersion();
    // Either thread: local and remote game version from the game folder's map, and the display form.
    void LoadGameVersion();
    // The game folder's version_map.txt into the local game map; false when it cannot be read or parsed.
    bool LoadLocalGameMap();

    // Pre-download folders (launcher_data_predownload.cpp). A version text that is not digits "_" digits "_"
    // digits never becomes a folder name: its folder counts as absent.
    // -1 nothing on offer; 0 a complete pre-download of the offered version is on disk; 1 it is not.
    int CheckPreDownloadFolder();
    // Deletes the folders of versions not newer than the installed one and keeps the others' names: their
    // number, or 0 (no folders), -1 (no installed version), -2 (the installed version does not parse).
    int CleanPreDownloadFolders();
    // Either thread: the offered version's folder holds an unfinished pre-download's map.
    bool HasTmpPreDownloadMap();

    // Skin archive and common configuration (launcher_data_resources.cpp), UI thread.
    // The kit's archive becomes a copy of resources.zip in the update folder, else the embedded one.
    void OpenResourceZip();
    // titles, links and jumpLinks from the archive's common configuration for the UI language; false
    // (lists untouched) when no configuration is found or it does not parse.
    bool LoadCommonConfig();

    // Dialog requests (dialog_requests.cpp), any thread: the question is copied and posted to the UI
    // thread; the callback runs there with the answer. No-button arguments come before yes-button ones.
    void ShowMsgBox(platform::WindowHandle owner, const std::string& titleKey, const std::string& contentKey,
                    const std::string& noKey, const std::string& yesKey, DialogResultCallback callback);
    void ShowMsgBoxEx(platform::WindowHandle owner, const std::string& titleKey, const std::string& titleText,
                      const std::string& contentKey, const std::string& contentText, const std::string& noKey,
                      const std::string& yesKey, const std::string& noText, const std::string& yesText,
                      DialogResultCallback callback);
    void ShowOptionsBox(const std::string& contentKey, const std::string& groupName,
                        const std::vector<std::string>& optionKeys, const std::string& buttonKey,
                        DialogResultCallback callback);

    // Launcher operations (launcher_data_operations.cpp).
    // Any thread: posts to the worker, which sends the message to the game client's window (with a
    // time-out), when one runs from the game folder.
    void SendToGameWindow(uint32_t message, uint64_t wParam, uint64_t lParam);
    // Worker: starts the game folder's VOSK.exe with the argument ("empty" for none) in the game folder; once
    // it has ended, the main window comes back (core/game_watch.h).
    GameStart RunGame(const std::string& argument);
    // UI: deletes the game's map and "unity default resources", then a full game update run.
    void Repair();
    // UI: shows and raises the game client's window; false when none runs.
    bool ActivateGameWindow();
    // UI: VOSK.exe can be read in the folder (empty: the game folder).
    bool GameExeExists(const std::string& folder);
    // UI: the game folder holds an interrupted update's tmp_version_map.txt.
    bool HasTmpVersionMap();
    // UI: posts the pause toggle of the downloads to the worker.
    void TogglePause();
    // UI: opens the address (or the address of a link key) with the desktop's handler.
    void OpenUrl(const std::string& urlOrKey, bool isKey);
    // Worker: the UI reopens the skin archive, reloads the skin and the common configuration, clears
    // resourcesChanged and then posts the callback back to the worker.
    void LoadResources(std::function<void()> callback);
    // UI, for every message from the game client: true when the sender is the game client of the game
    // folder; MSG_GAME_WINDOW is taken (gameWindow := lParam) only when that window is the sender's.
    bool AcceptGameClientMessage(const platform::WindowMessage& message);

    // Telemetry requests (launcher_data_telemetry.cpp), any thread: the arguments are copied into a task
    // that builds the event on the worker.
    void ReportUiClick(const std::string& uitype, const std::string& action);
    void ReportLauncherDetail(const std::string& actionId, const std::string& speed, const std::string& size,
                              const std::string& downloadTime);
    void ReportLauncherStep(const std::string& printInfo, const std::string& speed, const std::string& size,
                            const std::string& actionType, const std::string& step, bool sendNow);
    void ReportSettings(const std::string& ifAutostart, const std::string& closeSet, int installLimit,
                        int preInstallLimit);

    // The shared fields (launcher_data_shared.cpp), any thread. Each call holds dataLock only while it
    // copies values in or out.
    // A copy of every shared field, taken in one hold: what is read together is read from one copy.
    const SharedFields Snapshot();
    RunStatus GetRunStatus();
    std::string GameFolder();
    // Both the remote and the local game version are known and differ.
    bool IsGameVersionChanged();
    void SetSettings(const EnvConfig& settings);
    // The game folder becomes folder, in memory (SaveEnvConfig writes it).
    void SetGameFolder(const std::string& folder);
    void SetGameWindow(platform::WindowHandle window);
    void SetResourcesChanged(int change);
    void SetStartGameWhenReady(bool start);
    void SetLocalGameVersion(const std::string& version);
    void SetDisplayGameVersion(const std::string& version);
    void SetRemoteGameVersion(const std::string& version);
    void SetPreDownloadVersion(const std::string& version);
    void SetPreDownloadSize(uint64_t bytes);
    void SetPreDownloadEnabled(bool enabled);
    void SetPreDownloadPaused(bool paused);
    // preDownloadEnabled := not preDownloadPaused, in one hold.
    void EnablePreDownloadUnlessPaused();
    void SetActivityAddr(const std::string& address);
    void SetRunStatus(const RunStatus& status);

    // Update runs and the pre-download job, with the states the update library installed (core/road_states.h).
    // UI: startGameWhenReady := startGame, then a game update run on the worker, unless a road runs there or
    // the error box of the last one waits for the player's answer.
    void StartUpdate(bool startGame);
    // UI: the failed road's box is answered: starts run roads again, and a retry starts the game road.
    void AnswerErrorBox(bool retry);
    // UI or worker: the launcher's own update run, without starting the game.
    void RestartUpdate();
    // UI or worker: starts the pre-download job unless one exists.
    void StartPreDownload();
    // UI: ends the pre-download job when one exists.
    void StopPreDownload();

    ServerConfig serverConfig;     // UI in Init only, then copied
    InstallLog installLog;         // UI in Init, then worker only
    std::string channel;           // UI in Init only
    std::string skinLanguageCode;  // UI in Init only: the language the skin starts with, for the worker
    platform::WindowHandle mainWindow = platform::kNoWindow;  // UI
    std::unique_ptr<State> currentState;                      // worker
    std::unique_ptr<State> preDownloadJob;                    // worker
    int preDownloadJobPhase = PreDownloadStopped;             // worker: the job's phase, published while a job exists
    std::map<std::string, VersionMap> versionMaps;            // worker
    bool stateMachineStarted = false;                         // worker
    bool errorAwaitsAnswer = false;                           // worker: a failed road's box is not answered yet
    bool firstRun = false;                                    // UI
    bool askCloseBehaviour = false;                           // UI
    bool promptLauncherRestart = true;                        // worker
    PendingWork pendingWork;                                  // any thread: what waits for the exit
    bool forceUpdateLauncher = false;                         // worker
    std::string downloadingGameVersion;                       // worker
    std::vector<std::string> preDownloadFolders;              // worker
    std::map<std::string, std::string> titles;                // UI: "title_main", "title_sub"
    std::map<std::string, std::string> links;                 // UI: link key to URL
    std::vector<kit::JumpLink> jumpLinks;                     // UI: community buttons in order
    // Carousel and news content (empty in this version).
    std::vector<CarouselEntry> carouselPages;  // UI
    std::vector<NewsTab> newsTabs;             // UI
    int patchOption = 0;                       // worker
    bool useWebExtraParam = false;             // worker
    IdleClock idleClock;                       // worker: the idle state's timers

private:
    // Runs access on the shared fields under dataLock; access only copies values in or out.
    template <typename Access>
    auto WithShared(Access&& access) {
        std::lock_guard<std::mutex> hold(dataLock);
        return access(shared_);
    }

    // First run: the locale's language and the game folder beside the launcher or the default one.
    void TakeFirstRunDefaults();

    std::vector<std::unique_ptr<State>> retiredStates_;  // worker
    std::mutex dataLock;
    SharedFields shared_;  // under dataLock
};
