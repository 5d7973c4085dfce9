#include "update/tmp_map_file.h"

#include <algorithm>

#include "core/launcher_data.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

bool SameEntries(const VersionMap& first, const VersionMap& second) {
    return std::equal(first.begin(), first.end(), second.begin(), second.end(), [](const auto& a, const auto& b) {
        return a.first == b.first && a.second.md5 == b.second.md5 && a.second.size == b.second.size;
    });
}

std::string InRoadFolder(int mode, const char* gameName, const char* launcherName) {
    if (mode == 0) return JoinPath(GetBaseDir(), launcherName);
    const std::string game = LauncherData::Instance().GameFolder();
    return game.empty() ? std::string() : JoinPath(game, gameName);
}

}  // namespace

std::string TmpMapPathOf(int mode) { return InRoadFolder(mode, "tmp_version_map.txt", "tmp_launcher_version_map.txt"); }

std::string MapPathOf(int mode) { return InRoadFolder(mode, "version_map.txt", "launcher_version_map.txt"); }

bool WriteTmpMap(const std::string& path, const std::string& text, std::string& error, std::string& detail) {
    if (WriteFileAtomic(path, text)) return true;
    std::string folder;
    std::string name;
    error = "Write Failed:" + (SplitPath(path, folder, name) ? name : path);
    detail = path;
    return false;
}

bool PromoteTmpMapOfRun(const std::string& tmpMap, const std::string& map, const VersionMap& remote) {
    std::string text;
    VersionMap written;
    std::string parseError;
    if (!ReadTextFile(tmpMap, text) || !ParseVersionMap(text, written, parseError) || !SameEntries(written, remote)) {
        return false;
    }
    return PromoteTmpMapFile(tmpMap, map);
}
