/*
 * Writes a fetched map as the road's tmp map. It promotes that tmp map over the local map only
 * after its parsed entries match the run's remote map.
 */
#include "update/tmp_map_file.h"

#include <algorithm>

#include "util/files.h"
#include "util/paths.h"

namespace {

bool SameEntries(const VersionMap& first, const VersionMap& second) {
    // Maps match only with equal counts and, pair by pair in order, equal name, md5 and size;
    // other fields are not compared.
    return std::equal(first.begin(), first.end(), second.begin(), second.end(), [](const auto& a, const auto& b) {
        return a.first == b.first && a.second.md5 == b.second.md5 && a.second.size == b.second.size;
    });
}

}  // namespace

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
    // A tmp map that cannot be read or parsed counts as not of this run and stays where it is.
    if (!ReadTextFile(tmpMap, text) || !ParseVersionMap(text, written, parseError) || !SameEntries(written, remote)) {
        return false;
    }
    return PromoteTmpMapFile(tmpMap, map);
}
