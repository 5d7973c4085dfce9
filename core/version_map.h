#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

// One file of a version map. For the pseudo-entry "version" of a flat map, md5 holds the version text.
struct FileEntry {
    std::string md5;
    int64_t size = 0;
};

// Relative path ("/" separators) to entry, in byte order of the names.
using VersionMap = std::map<std::string, FileEntry>;

// The applied-files list kept as "apply_list.txt" in the update folder.
struct FileList {
    std::string version;
    std::vector<std::string> fileList;
};

// Parses a version-map text in either layout. False for an empty text (map untouched), for a text that does not
// parse (error gets the parser's text, map untouched) or that has the wrong shape. Entries whose names are not
// safe relative names are left out; the rest of the map stays usable.
bool ParseVersionMap(const std::string& text, VersionMap& map, std::string& error);

// Fills the map from a parsed document ("list" layout or flat). False when the document has the wrong shape.
bool VersionMapFromJson(const Json::Value& document, VersionMap& map);

// The md5 text of the map's "version" entry, empty when it has none.
std::string GetMapVersion(const VersionMap& map);

// Sets version to defaultText, then to the version found in the map file at path (either layout), if any.
void ReadMapVersion(const std::string& path, std::string& version, const std::string& defaultText);

// The version a map's text holds, as ReadMapVersion reads it: a "version" string or the "md5" of a "version"
// object. False (version untouched) when the text holds none.
bool MapTextVersion(const std::string& text, std::string& version);

// Whether a fetched map, its text and the map parsed from it, may be kept and later promoted: every version it
// holds is accepted (IsAcceptedMapVersion). A version of any other text would go into every later request.
bool HoldsAcceptedVersion(const std::string& text, const VersionMap& map, bool launcherMap);

// Builds the map of files to fetch: remote entries missing locally or with another md5. Matched entries are
// removed from local; names left only in local are appended to localOnly. "version" never reaches update.
void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& update,
                     std::vector<std::string>& localOnly);

// The "list" layout document of a map: {"list": {name: {"md5", "size"}}, "version": version}.
Json::Value VersionMapToListJson(const VersionMap& map, const std::string& version);

// Reads "apply_list.txt". False when the file cannot be read or has the wrong shape. Unsafe names are left out.
bool ReadFileList(const std::string& path, FileList& list);

// Writes the list unless its version or its names are empty (an existing file then stays). Written through a
// temporary file and renamed over the old one. False when nothing could be written.
[[nodiscard]] bool WriteFileList(const std::string& path, const FileList& list);

// Copies a tmp map over its map through a flushed temporary file, then deletes the tmp map. False (both
// left as they were) when the copy fails.
[[nodiscard]] bool PromoteTmpMapFile(const std::string& tmpMap, const std::string& map);
