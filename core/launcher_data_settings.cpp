#include <string>

#include "core/language_codes.h"
#include "core/launcher_data.h"
#include "core/settings_files.h"
#include "download/download_manager.h"
#include "kit/base/thread_manager.h"
#include "platform/registry.h"
#include "util/paths.h"
#include "util/registry.h"

namespace {

std::string SaveFile(const char* name) { return JoinPath(GetSaveDir(), name); }

std::string LanguageCodeOf(int index) {
    if (index < 0 || index >= static_cast<int>(LanguageCodes.size())) return "en";
    return std::string(LanguageCodes[static_cast<size_t>(index)]);
}

// Removes the autostart value from the first Run key that opens for writing.
void RemoveAutostartValue() {
    auto key = platform::RegistryKey::Open(platform::kRunKey32, platform::RegistryAccess::Write);
    if (!key) key = platform::RegistryKey::Open(platform::kRunKey64, platform::RegistryAccess::Write);
    if (key) key->DeleteValue(kAutostartValueName);
}

// The download manager belongs to the worker; it reads the new limits from the settings there.
void PostSpeedLimit(int mode) {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [mode] { DownloadManager::Instance().ApplySpeedLimit(mode); });
}

template <typename T>
bool CopyIfDifferent(T& field, const T& edited) {
    if (field == edited) return false;
    field = edited;
    return true;
}

}  // namespace

bool LauncherData::LoadEnvConfig() {
    EnvConfig config = Snapshot().envConfig;
    const std::string folderBefore = config.gamePath;
    if (!LoadEnvConfigFile(SaveFile("EnvConfig.json"), config)) return false;
    // Refused like a value of the wrong type: the folder in memory stays, and start-up takes the default.
    if (IsLauncherWorkFolder(config.gamePath)) config.gamePath = folderBefore;
    SetSettings(config);
    return true;
}

void LauncherData::SaveEnvConfig() {
    // A failed save leaves the old file whole; the settings in memory hold for this run and the next save tries again.
    (void)SaveEnvConfigFile(SaveFile("EnvConfig.json"), Snapshot().envConfig);
}

bool LauncherData::LoadInstallLog() { return LoadInstallLogFile(SaveFile("Log.json"), installLog); }

// As with the settings, a failed save leaves the old file whole.
void LauncherData::SaveInstallLog() { (void)SaveInstallLogFile(SaveFile("Log.json"), installLog); }

void LauncherData::LoadChannel() { channel = ReadChannelFile(GetSaveDir(), GameFolder()); }

void LauncherData::LoadSettingJson() { LoadServerConfigFile(SaveFile("setting.json"), serverConfig); }

SettingsChange LauncherData::ApplySettings(const EnvConfig& edited) {
    EnvConfig config = Snapshot().envConfig;
    SettingsChange change;
    if (CopyIfDifferent(config.languageType, edited.languageType)) {
        config.languageCode = LanguageCodeOf(config.languageType);
        change.changed = true;
    }
    change.changed |= CopyIfDifferent(config.gamePath, edited.gamePath);
    if (CopyIfDifferent(config.closeToHide, edited.closeToHide)) {
        change.closeText = config.closeToHide ? "1" : "2";
        change.changed = true;
    }
    bool speedChanged = CopyIfDifferent(config.downloadSpeed, edited.downloadSpeed);
    bool limitChanged = CopyIfDifferent(config.downloadLimit, edited.downloadLimit);
    change.gameLimitChanged = speedChanged || limitChanged;
    speedChanged = CopyIfDifferent(config.predlcSpeed, edited.predlcSpeed);
    limitChanged = CopyIfDifferent(config.predlcLimit, edited.predlcLimit);
    change.predlcLimitChanged = speedChanged || limitChanged;
    change.changed |= change.gameLimitChanged || change.predlcLimitChanged;

    bool autostartChanged = config.automaticStart != edited.automaticStart;
    if (autostartChanged) {
        if (edited.automaticStart) {
            config.automaticStart = SetAutostartValue() >= 0;
        } else {
            config.automaticStart = false;
            RemoveAutostartValue();
        }
        change.autostartText = config.automaticStart ? "1" : "0";
        change.changed = true;
    }
    SetSettings(config);
    if (change.changed) SaveEnvConfig();
    if (change.gameLimitChanged) PostSpeedLimit(0);
    if (change.predlcLimitChanged) PostSpeedLimit(1);
    change.gameLimitKBps = config.downloadLimit ? config.downloadSpeed : 0;
    change.predlcLimitKBps = config.predlcLimit ? config.predlcSpeed : 0;
    if (change.changed) {
        ReportSettings(change.autostartText, change.closeText, change.gameLimitKBps, change.predlcLimitKBps);
    }
    return change;
}
