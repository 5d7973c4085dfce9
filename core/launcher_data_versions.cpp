/*
 * Reads version text from the map files, the launcher's beside the executable and the game's in
 * the game folder, and publishes the results into the shared fields. It keeps parsed maps by key
 * in versionMaps.
 */
#include <string>

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "core/version_text.h"
#include "util/files.h"
#include "util/paths.h"

// operator[] creates the entry when the key is new; either way the caller gets it empty, ready to
// fill.
VersionMap& LauncherData::ResetVersionMap(const std::string& key) {
    VersionMap& map = versionMaps[key];
    map.clear();
    return map;
}

void LauncherData::LoadLauncherVersion() {
    std::string version;
    // "1.0.0" is passed as the launcher's default, where the game's map below is given an empty
    // one.
    ReadMapVersion(JoinPath(GetBaseDir(), "launcher_version_map.txt"), version, "1.0.0");
    WithShared([&](SharedFields& shared) { shared.launcherVersion = version; });
}

void LauncherData::LoadGameVersion() {
    const std::string gamePath = GameFolder();
    std::string local;
    // Without a game folder there is no map; never look for one at the file system's root.
    if (!gamePath.empty()) ReadMapVersion(JoinPath(gamePath, "version_map.txt"), local, "");
    std::string display;
    if (!local.empty()) ToDisplayVersion(local, display);
    // Remote is set equal to local here, so IsGameVersionChanged reports no change until a remote
    // version is set.
    WithShared([&](SharedFields& shared) {
        shared.localGameVersion = local;
        shared.remoteGameVersion = local;
        shared.displayGameVersion = display;
    });
}

bool LauncherData::LoadLocalGameMap() {
    const std::string gamePath = GameFolder();
    std::string text;
    // Fails with no game folder or unreadable text; otherwise the parse decides, and its error
    // text is dropped.
    if (gamePath.empty() || !ReadTextFile(JoinPath(gamePath, "version_map.txt"), text)) return false;
    std::string error;
    return ParseVersionMap(text, versionMaps[kLocalGameVersion], error);
}
