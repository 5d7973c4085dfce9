/*
 * Checks and prunes the pre-download folders named by version text. Each folder name is vetted by
 * IsVersionFolderName before it joins a path. CheckPreDownloadFolder needs the offered version
 * both listed in preDownloadFolders and matching the parsed map; CleanPreDownloadFolders deletes
 * folders not newer than the installed version and rewrites the list.
 */
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/safe_names.h"
#include "core/version_keys.h"
#include "core/version_text.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// The folder of a pre-downloaded version, or empty when the text may not become a folder name.
std::string PreDownloadFolderOf(const std::string& version) {
    if (!IsVersionFolderName(version)) return {};
    return JoinPath(GetPreDownloadDir(), version);
}

}  // namespace

int LauncherData::CheckPreDownloadFolder() {
    const std::string version = Snapshot().preDownloadVersion;
    if (version.empty()) return -1;
    const std::string folder = PreDownloadFolderOf(version);
    if (folder.empty()) return 1;
    bool listed = false;
    // The version must also be among the names found at the last listing.
    for (const std::string& name : preDownloadFolders) listed = listed || name == version;
    if (!listed) return 1;
    std::string text;
    std::string error;
    // The parse fills the shared local pre-download map, which stays filled afterwards.
    VersionMap& map = versionMaps[kLocalPreDownloadVersion];
    if (!ReadTextFile(JoinPath(folder, "predownload_version_map.txt"), text) || !ParseVersionMap(text, map, error)) {
        return 1;
    }
    // A map of another version counts as incomplete.
    return GetMapVersion(map) == version ? 0 : 1;
}

int LauncherData::CleanPreDownloadFolders() {
    if (preDownloadFolders.empty()) return 0;
    const std::string installed = Snapshot().localGameVersion;
    if (installed.empty()) return -1;
    int a = 0;  // first number
    int c = 0;  // third number
    int b = 0;  // second number
    // The three numbers are compared a, then c, then b.
    if (!ParseVersionTriple(installed, a, c, b)) return -2;
    std::vector<std::string> kept;
    for (const std::string& name : preDownloadFolders) {
        int fa = 0;
        int fc = 0;
        int fb = 0;
        // A name that is no version is forgotten but its folder stays.
        if (!IsVersionFolderName(name) || !ParseVersionTriple(name, fa, fc, fb)) continue;
        // Example: installed a=1, c=2, b=3; a folder with 1, 2, 4 is kept, one with 1, 2, 3 is
        // deleted.
        const bool notNewer = fa < a || (fa == a && fc < c) || (fa == a && fc == c && fb <= b);
        if (notNewer) {
            DeleteDirectoryTree(JoinPath(GetPreDownloadDir(), name));
            continue;
        }
        kept.push_back(name);
    }
    // Names of deleted or unparsable folders leave the list.
    preDownloadFolders = kept;
    return static_cast<int>(kept.size());
}

bool LauncherData::HasTmpPreDownloadMap() {
    const std::string folder = PreDownloadFolderOf(Snapshot().preDownloadVersion);
    // No offered version or an unusable name means no unfinished map.
    if (folder.empty()) return false;
    return FileExists(JoinPath(folder, "tmp_predownload_version_map.txt"));
}
