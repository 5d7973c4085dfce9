/*
 * Gives every thread its access to the fields the launcher shares. Each getter and setter passes a
 * lambda to WithShared, which hands it the SharedFields to read or change. Getters return values,
 * not references, so a caller keeps what it read even after later setters run. A setter replaces
 * one field and leaves the rest as they were.
 */
#include <string>

#include "core/launcher_data.h"

// The lambda's deduced return type is SharedFields by value, so the caller gets a copy of every
// field at once rather than a reference into the shared set.
const SharedFields LauncherData::Snapshot() {
    return WithShared([](const SharedFields& shared) { return shared; });
}

RunStatus LauncherData::GetRunStatus() {
    return WithShared([](const SharedFields& shared) { return shared.runStatus; });
}

std::string LauncherData::GameFolder() {
    return WithShared([](const SharedFields& shared) { return shared.envConfig.gamePath; });
}

// Both sides must be known before a difference counts. For example, remote "1.2" with local "1.1"
// gives true, while remote "" with local "1.1" gives false. LoadGameVersion sets both to the same
// text, so this stays false until a remote version is set.
bool LauncherData::IsGameVersionChanged() {
    return WithShared([](const SharedFields& shared) {
        return !shared.remoteGameVersion.empty() && !shared.localGameVersion.empty() &&
               shared.remoteGameVersion != shared.localGameVersion;
    });
}

// Replaces envConfig whole, gamePath included; SetGameFolder is the call that changes only the
// folder.
void LauncherData::SetSettings(const EnvConfig& settings) {
    WithShared([&](SharedFields& shared) { shared.envConfig = settings; });
}

void LauncherData::SetGameFolder(const std::string& folder) {
    WithShared([&](SharedFields& shared) { shared.envConfig.gamePath = folder; });
}

void LauncherData::SetGameWindow(platform::WindowHandle window) {
    WithShared([&](SharedFields& shared) { shared.gameWindow = window; });
}

void LauncherData::SetResourcesChanged(int change) {
    WithShared([&](SharedFields& shared) { shared.resourcesChanged = change; });
}

void LauncherData::SetStartGameWhenReady(bool start) {
    WithShared([&](SharedFields& shared) { shared.startGameWhenReady = start; });
}

void LauncherData::SetLocalGameVersion(const std::string& version) {
    WithShared([&](SharedFields& shared) { shared.localGameVersion = version; });
}

void LauncherData::SetDisplayGameVersion(const std::string& version) {
    WithShared([&](SharedFields& shared) { shared.displayGameVersion = version; });
}

void LauncherData::SetRemoteGameVersion(const std::string& version) {
    WithShared([&](SharedFields& shared) { shared.remoteGameVersion = version; });
}

void LauncherData::SetPreDownloadVersion(const std::string& version) {
    WithShared([&](SharedFields& shared) { shared.preDownloadVersion = version; });
}

void LauncherData::SetPreDownloadSize(uint64_t bytes) {
    WithShared([&](SharedFields& shared) { shared.preDownloadSize = bytes; });
}

void LauncherData::SetPreDownloadEnabled(bool enabled) {
    WithShared([&](SharedFields& shared) { shared.preDownloadEnabled = enabled; });
}

void LauncherData::SetPreDownloadPaused(bool paused) {
    WithShared([&](SharedFields& shared) { shared.preDownloadPaused = paused; });
}

// Reads paused and writes enabled inside one callback: a paused job stays disabled, and any other
// is enabled whatever enabled was before.
void LauncherData::EnablePreDownloadUnlessPaused() {
    WithShared([](SharedFields& shared) { shared.preDownloadEnabled = !shared.preDownloadPaused; });
}

void LauncherData::SetActivityAddr(const std::string& address) {
    WithShared([&](SharedFields& shared) { shared.activityAddr = address; });
}

void LauncherData::SetRunStatus(const RunStatus& status) {
    WithShared([&](SharedFields& shared) { shared.runStatus = status; });
}
