/*
 * Builds a release's flat version map as JSON text: an object keyed by each file's relative name
 * that holds its MD5 and byte size, plus the version.
 */
#include "tests/support/version_map_text.h"

#include <json/json.h>

#include "util/json.h"
#include "util/md5.h"

namespace test {

std::string VersionMapText(const std::string& version, const MapFiles& files) {
    Json::Value map(Json::objectValue);
    for (const auto& [name, bytes] : files) {
        map[name]["md5"] = Md5OfBytes(bytes.data(), bytes.size());
        map[name]["size"] = static_cast<Json::UInt64>(bytes.size());
    }
    map["version"]["md5"] = version;
    return JsonToText(map);
}

}  // namespace test
