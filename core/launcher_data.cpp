/*
 * Holds the launcher's single shared object and its lifecycle. Init runs on the UI thread and
 * loads the settings, install log, channel and language, taking first-run defaults when no
 * settings file loads. ResetVersions and Shutdown bracket the worker's life. ChangeState swaps the
 * current state, calling OnExit and OnEnter, and parks the replaced one in retiredStates_ until
 * ReleaseRetiredStates destroys it. PublishRunStatus copies the state, job phase and pause flag
 * into the shared fields for other threads.
 */
#include "core/launcher_data.h"

#include <filesystem>
#include <fstream>

#include "core/language_codes.h"
#include "core/launch_options.h"
#include "core/pending_work.h"
#include "core/state.h"
#include "core/version_keys.h"
#include "download/download_manager.h"
#include "kit/base/thread_manager.h"
#include "platform/locale.h"
#include "platform/process.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// Null maps to StateTypeNone, so ChangeState can compare types when either state is missing.
StateType TypeOf(const State* state) { return state == nullptr ? StateTypeNone : state->GetType(); }

}  // namespace

LauncherData& LauncherData::Instance() {
    static LauncherData instance;
    return instance;
}

LauncherData::LauncherData() = default;

LauncherData::~LauncherData() = default;

bool LauncherData::Init(const FontBytesLookup& embeddedFonts) {
    // The folder exists before any save below writes into it.
    if (!DirectoryExists(GetSaveDir())) CreateDirectories(GetSaveDir());
    // Cleared first: only TakeFirstRunDefaults sets these, when no settings file loads.
    firstRun = false;
    askCloseBehaviour = false;
    // A missing or unparsable settings file counts as a first run; the defaults are saved at once
    // so the next run loads them.
    if (!LoadEnvConfig()) {
        TakeFirstRunDefaults();
        SaveEnvConfig();
    }
    if (!LoadInstallLog()) {
        installLog = InstallLog();
        SaveInstallLog();
    }
    LoadChannel();
    // Edited on a copy taken in one hold, then written back whole by SetSettings.
    EnvConfig settings = Snapshot().envConfig;
    // The default folder stands in for this run only; the file keeps what it holds until the next save.
    if (settings.gamePath.empty()) settings.gamePath = GetDefaultInstallDir();

    LanguageChoice language = ChooseLanguage(settings.languageType, GetLanguageOverride());
    settings.languageType = language.languageType;
    settings.languageCode = language.languageCode;
    SetSettings(settings);
    // Handed over before the worker starts: the skin itself starts later, on the UI thread.
    skinLanguageCode = language.languageCode;

    LoadSettingJson();
    // An empty lookup short-circuits the call, so no fonts are installed and Init returns false.
    return embeddedFonts && InstallFonts(embeddedFonts, LauncherMapCheck(), LauncherMapOwed());
}

void LauncherData::TakeFirstRunDefaults() {
    firstRun = true;
    askCloseBehaviour = true;
    EnvConfig settings = Snapshot().envConfig;
    settings.languageType = LanguageIndexFromLcid(platform::UserDefaultLcid());
    std::string launcherFolder = platform::ExecutableFolder();
    // A readable VOSK.exe beside the launcher makes the launcher's own folder the game folder.
    if (CanReadFile(JoinPath(launcherFolder, "VOSK.exe"))) {
        settings.gamePath = NormalizePath(launcherFolder, false);
    } else {
        settings.gamePath = GetDefaultInstallDir();
    }
    SetSettings(settings);
}

void LauncherData::SetMainWindow(platform::WindowHandle window) {
    // A real window gets the property; null removes it from the window marked before, if any.
    if (window != platform::kNoWindow) {
        mainWindow = window;
        platform::SetWindowProperty(window, kLauncherWindowProperty, window);
        return;
    }
    if (mainWindow != platform::kNoWindow) platform::RemoveWindowProperty(mainWindow, kLauncherWindowProperty);
    mainWindow = platform::kNoWindow;
}

void LauncherData::ResetVersions() {
    DownloadConfig config;
    config.gateUrls = serverConfig.GateURLs;
    config.trackUrl = serverConfig.TrackURL;
    // A certificate file beside the launcher replaces the platform's trust store.
    std::string caFile = JoinPath(platform::ExecutableFolder(), "cacert.pem");
    std::error_code error;
    // The error_code overload reports failure without throwing; without the file caFile stays
    // unset.
    if (std::filesystem::is_regular_file(caFile, error)) config.caFile = caFile;
    DownloadManager::Instance().Init(config);
    // Both flags are cleared in one hold of dataLock.
    WithShared([](SharedFields& shared) {
        shared.resourcesChanged = 0;
        shared.startGameWhenReady = false;
    });
    promptLauncherRestart = true;
    // Lists left by an earlier second-stage run are applied by the next one.
    pendingWork.ReadAtStart();
    // Each version key starts with an empty map before the versions are loaded into them.
    for (const char* key : kVersionKeys) ResetVersionMap(key);
    ListSubfolders(GetPreDownloadDir(), preDownloadFolders);
    LoadLauncherVersion();
    LoadGameVersion();
    PublishRunStatus();
}

// The download manager stops first; then the states go without OnExit, and retired ones are
// destroyed here because no worker task follows.
void LauncherData::Shutdown() {
    DownloadManager::Instance().Shutdown();
    currentState.reset();
    preDownloadJob.reset();
    ReleaseRetiredStates();
    for (const char* key : kVersionKeys) versionMaps.erase(key);
    PublishRunStatus();
}

void LauncherData::ChangeState(std::unique_ptr<State> next) {
    State* old = currentState.get();
    StateType oldType = TypeOf(old);
    StateType nextType = TypeOf(next.get());
    // Example: current and next of the same type with modes 1 and 3 are both non-zero, so next is
    // discarded; modes 0 and 3 make a change.
    if (oldType == nextType && (old == nullptr || (old->mode != 0) == (next->mode != 0))) return;

    // OnExit sees the incoming state; the old one stays alive in retired while OnEnter receives
    // its pointer.
    if (old != nullptr) old->OnExit(next.get());
    std::unique_ptr<State> retired = std::move(currentState);
    currentState = std::move(next);
    PublishRunStatus();
    if (State* entered = currentState.get()) entered->OnEnter(old);
    // The old state's own OnEnter or OnUpdate may be what called us; it goes once the stack is clear.
    if (retired) retiredStates_.push_back(std::move(retired));
}

void LauncherData::ReleaseRetiredStates() {
    // Swapped out first, so a destructor that changes state again adds to a fresh list.
    while (!retiredStates_.empty()) {
        std::vector<std::unique_ptr<State>> retired;
        retired.swap(retiredStates_);
    }
}

void LauncherData::PublishRunStatus() {
    RunStatus status;
    // With no state or no job the matching fields keep RunStatus defaults.
    if (currentState) {
        status.stateType = currentState->GetType();
        status.stateMode = currentState->mode;
    }
    if (preDownloadJob) status.preDownloadPhase = preDownloadJobPhase;
    status.downloadPaused = DownloadManager::Instance().IsPaused();
    SetRunStatus(status);
}

void LauncherData::SendToMainWindow(uint32_t message, uint64_t wParam, uint64_t lParam) {
    // mainWindow is read inside the task, on the UI thread that owns it.
    kit::ThreadManager::PostTask(kit::kThreadUi, [this, message, wParam, lParam] {
        if (mainWindow != platform::kNoWindow) platform::SendWindowMessage(mainWindow, message, wParam, lParam);
    });
}
