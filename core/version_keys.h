/*
 * Names the keys under which the launcher's version texts are kept in LauncherData::versionMaps.
 * The launcher, the game and the pre-download each have a patch, a local, a remote and an update
 * key, and kVersionKeys lists all twelve so the worker can reset them in one pass.
 */
#pragma once

#include <array>

// The keys of LauncherData::versionMaps. The three patch keys are only reset and removed.
inline constexpr const char* kLauncherPatchVersion = "_launcher_patch_version_";
inline constexpr const char* kLocalLauncherVersion = "_local_launcher_version_";
inline constexpr const char* kRemoteLauncherVersion = "_remote_launcher_version_";
inline constexpr const char* kUpdateLauncherVersion = "_update_launcher_version_";
inline constexpr const char* kGamePatchVersion = "_game_patch_version_";
// The game's keys follow the launcher's four in the same order (patch, local, remote, update), and
// so do the pre-download keys below.
inline constexpr const char* kLocalGameVersion = "_local_game_version_";
inline constexpr const char* kRemoteGameVersion = "_remote_game_version_";
inline constexpr const char* kUpdateGameVersion = "_update_game_version_";
inline constexpr const char* kPreDownloadPatchVersion = "_predownload_patch_version_";
inline constexpr const char* kLocalPreDownloadVersion = "_local_predownload_version_";
inline constexpr const char* kRemotePreDownloadVersion = "_remote_predownload_version_";
inline constexpr const char* kUpdatePreDownloadVersion = "_update_predownload_version_";

// All twelve, in the order they are reset at the worker's start.
inline constexpr std::array<const char*, 12> kVersionKeys = {
    kLauncherPatchVersion,    kLocalLauncherVersion,    kRemoteLauncherVersion,    kUpdateLauncherVersion,
    kGamePatchVersion,        kLocalGameVersion,        kRemoteGameVersion,        kUpdateGameVersion,
    kPreDownloadPatchVersion, kLocalPreDownloadVersion, kRemotePreDownloadVersion, kUpdatePreDownloadVersion,
};
