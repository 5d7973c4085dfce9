/*
 * Builds launcher_version_map.txt for the make_version mode. LauncherFiles lists the named files
 * and everything under cef; MakeLauncherVersionMap hashes each one and keys it by its path
 * relative to folder.
 */
#include "core/make_version.h"

#include <cstdint>
#include <vector>

#include "core/version_map.h"
#include "util/files.h"
#include "util/json.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

const char* const kNamedFiles[] = {
    "launcher.exe", "resources.zip", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf",
};

std::vector<std::string> LauncherFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const char* name : kNamedFiles) files.push_back(JoinPath(folder, name));
    ListFilesRecursive(JoinPath(folder, "cef"), files, {});
    return files;
}

}  // namespace

int MakeLauncherVersionMap(const std::string& version, const std::string& folder) {
    const std::string prefix = NormalizePath(folder, true);
    VersionMap map;
    for (const std::string& path : LauncherFiles(folder)) {
        FileEntry entry;
        // A file that cannot be hashed, such as a missing font, is skipped and does not fail the
        // run.
        if (!FileMd5(path, entry.md5, entry.size)) continue;
        // A path that does not begin with the prefix keeps its full text as the name.
        std::string name = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
        map[name] = entry;
    }
    const std::string mapVersion = version.empty() ? "1.0.0" : version;
    const std::string text = JsonToText(VersionMapToListJson(map, mapVersion));
    return WriteFileAtomic(JoinPath(folder, "launcher_version_map.txt"), text) ? 0 : 1;
}
