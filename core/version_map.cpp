/*
 * Reads, compares and writes the JSON maps that pair each file of a release with its md5 and size,
 * and also the applied-files list. Parsing goes from text to document to map: ParseVersionMap
 * parses the text and hands the document to VersionMapFromJson, which fills a fresh map and swaps
 * it in only when the whole document had the right shape. A map's version is read either from its
 * "version" entry or straight from its text. DiffVersionMaps turns a local and a remote map into
 * the files to fetch, and the writers emit the "list" layout and the list file.
 */
#include "core/version_map.h"

#include <cmath>
#include <utility>

#include "core/safe_names.h"
#include "core/version_text.h"
#include "util/files.h"
#include "util/json.h"

namespace {

// A value's text form for "md5" and list elements: strings unchanged, numbers and booleans as JSON text,
// null empty. Objects and arrays have none.
bool ValueToText(const Json::Value& value, std::string& text) {
    if (value.isNull()) {
        text.clear();
        return true;
    }
    if (value.isString() || value.isNumeric() || value.isBool()) {
        text = value.asString();
        return true;
    }
    return false;
}

// No file of a release comes near this; a larger size would only make the engine plan absurd transfers.
constexpr int64_t kLargestFileSize = int64_t{1} << 40;

// A byte count: a number up to kLargestFileSize (a fraction dropped), a boolean as 1 or 0, null 0.
bool ValueToSize(const Json::Value& value, int64_t& size) {
    if (value.isNull()) {
        size = 0;
    } else if (value.isBool()) {
        size = value.asBool() ? 1 : 0;
    } else if (value.isInt64()) {
        size = value.asInt64();
    } else if (value.type() == Json::realValue) {
        double number = std::trunc(value.asDouble());
        // The negated comparisons also reject NaN and infinities. The bounds are exact doubles
        // (2^63), so only values a signed 64-bit integer can hold reach the cast.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
        size = static_cast<int64_t>(number);
    } else {
        return false;
    }
    return size <= kLargestFileSize;
}

bool EntryFromJson(const Json::Value& value, FileEntry& entry) {
    // A null entry keeps an empty md5 and size 0. Members missing from an object read as null and
    // take the same defaults.
    if (value.isNull()) return true;
    if (!value.isObject()) return false;
    return ValueToText(value["md5"], entry.md5) && ValueToSize(value["size"], entry.size);
}

bool FillVersionMap(const Json::Value& document, VersionMap& map) {
    if (document.isNull()) return true;
    if (!document.isObject()) return false;
    const Json::Value* files = &document;
    // With a non-null "list" member the files are under it; otherwise the document itself is the
    // flat layout, with the names at the top level.
    if (document.isMember("list") && !document["list"].isNull()) files = &document["list"];
    if (!files->isObject()) return false;
    for (const std::string& name : files->getMemberNames()) {
        // The pseudo-entry "version" carries the version text, not a file.
        if (name != "version" && !IsSafeRelativeName(name)) continue;
        FileEntry entry;
        if (!EntryFromJson((*files)[name], entry)) return false;
        map.emplace(name, std::move(entry));
    }
    return true;
}

}  // namespace

bool VersionMapFromJson(const Json::Value& document, VersionMap& map) {
    // Filling a separate map means a failure part-way never leaves the caller with a half-filled
    // one.
    VersionMap parsed;
    if (!FillVersionMap(document, parsed)) {
        map.clear();
        return false;
    }
    map = std::move(parsed);
    return true;
}

bool ParseVersionMap(const std::string& text, VersionMap& map, std::string& error) {
    if (text.empty()) return false;
    Json::Value document;
    if (!ParseJson(text, document, error)) return false;
    return VersionMapFromJson(document, map);
}

std::string GetMapVersion(const VersionMap& map) {
    auto found = map.find("version");
    return found == map.end() ? std::string() : found->second.md5;
}

void ReadMapVersion(const std::string& path, std::string& version, const std::string& defaultText) {
    version = defaultText;
    std::string text;
    // MapTextVersion leaves version untouched when the file holds none, so defaultText stays.
    if (ReadTextFile(path, text)) MapTextVersion(text, version);
}

bool MapTextVersion(const std::string& text, std::string& version) {
    Json::Value document;
    std::string errors;
    Json::Value found;
    if (!ParseJson(text, document, errors) || !FindJsonValue(document, "version", found)) return false;
    // The string form is the "list" layout's top-level "version"; the object form is the flat
    // layout's entry, whose md5 carries the text.
    if (found.isString()) {
        version = found.asString();
        return true;
    }
    std::string md5;
    if (!found.isObject() || !ValueToText(found["md5"], md5)) return false;
    version = md5;
    return true;
}

bool HoldsAcceptedVersion(const std::string& text, const VersionMap& map, bool launcherMap) {
    std::string written;
    // The result is ignored: a text without a version leaves written empty, which counts as
    // accepted.
    MapTextVersion(text, written);
    return IsAcceptedMapVersion(GetMapVersion(map), launcherMap) && IsAcceptedMapVersion(written, launcherMap);
}

void DiffVersionMaps(VersionMap& local, const VersionMap& remote, VersionMap& update,
                     std::vector<std::string>& localOnly) {
    update.clear();
    // An empty local map fetches the whole remote map and reports nothing as local-only.
    if (local.empty()) {
        update = remote;
    } else {
        for (const auto& [name, entry] : remote) {
            auto found = local.find(name);
            if (found == local.end()) {
                update.emplace(name, entry);
                continue;
            }
            // Only md5 is compared, not size. Erasing each matched name leaves in local just the
            // names the remote map lacks. For example, local {a, b} and remote {a, c} with equal
            // md5 for a give update {c} and append b to localOnly.
            if (found->second.md5 != entry.md5) update.emplace(name, entry);
            local.erase(found);
        }
        for (const auto& [name, entry] : local) localOnly.push_back(name);
    }
    update.erase("version");
}

Json::Value VersionMapToListJson(const VersionMap& map, const std::string& version) {
    Json::Value list(Json::objectValue);
    for (const auto& [name, entry] : map) {
        Json::Value file(Json::objectValue);
        file["md5"] = entry.md5;
        file["size"] = Json::Int64{entry.size};
        list[name] = file;
    }
    Json::Value document(Json::objectValue);
    document["list"] = list;
    document["version"] = version;
    return document;
}

bool ReadFileList(const std::string& path, FileList& list) {
    std::string text;
    Json::Value document;
    std::string errors;
    if (!ReadTextFile(path, text) || !ParseJson(text, document, errors) || !document.isObject()) return false;
    const Json::Value& version = document["version"];
    if (!version.isString()) return false;
    list.version = version.asString();
    const Json::Value& names = document["fileList"];
    if (!names.isArray()) return false;
    for (const Json::Value& element : names) {
        std::string name;
        if (!ValueToText(element, name)) return false;
        if (IsSafeRelativeName(name)) list.fileList.push_back(name);
    }
    return true;
}

bool WriteFileList(const std::string& path, const FileList& list) {
    if (list.version.empty() || list.fileList.empty()) return false;
    Json::Value names(Json::arrayValue);
    for (const std::string& name : list.fileList) names.append(name);
    Json::Value document(Json::objectValue);
    document["fileList"] = names;
    document["version"] = list.version;
    return WriteFileAtomic(path, JsonToText(document));
}

bool PromoteTmpMapFile(const std::string& tmpMap, const std::string& map) {
    if (!CopyFileOver(tmpMap, map)) return false;
    DeleteFileAt(tmpMap);
    return true;
}
