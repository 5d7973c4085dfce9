/*
 * Reads and writes the settings records as JSON files and checks folders against the launcher's
 * own. Loaders go through ReadJsonObjectFile and then a FromJson function whose Take helpers copy
 * a member only when its type fits; savers build a full object with a ToJson function and hand its
 * text to WriteFileAtomic. ServerConfig alone uses the looser setting readers that also accept
 * numbers or booleans where text is expected. IsLauncherWorkFolder compares a folder with the
 * update and save folders both as given and in the spelling each step's folder lists, built by
 * ListedSpelling and ListedName.
 */
#include "core/settings_files.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/strings.h"

namespace {

// The Take helpers read document[key] and leave field unchanged when the member is missing or of
// another type, so defaults or earlier values stay.
void TakeInt(const Json::Value& document, const char* key, int& field) {
    const Json::Value& value = document[key];
    if (value.isInt()) field = value.asInt();
}

void TakeBool(const Json::Value& document, const char* key, bool& field) {
    const Json::Value& value = document[key];
    if (value.isBool()) field = value.asBool();
}

void TakeString(const Json::Value& document, const char* key, std::string& field) {
    const Json::Value& value = document[key];
    if (value.isString()) field = value.asString();
}

// Only non-negative integers that fit 64 unsigned bits are taken; a negative count or a fraction
// leaves field as it was.
void TakeCount(const Json::Value& document, const char* key, int64_t& field) {
    const Json::Value& value = document[key];
    if (value.isUInt64()) field = static_cast<int64_t>(value.asUInt64());
}

// setting.json's string keys also take numbers and booleans as their JSON text.
bool SettingText(const Json::Value& value, std::string& text) {
    if (!value.isString() && !value.isNumeric() && !value.isBool()) return false;
    text = value.asString();
    return true;
}

void TakeSettingText(const Json::Value& document, const char* key, std::string& field) {
    SettingText(document[key], field);
}

// A number within the signed 32-bit range with its fraction dropped, or a boolean as 1 or 0.
void TakeSettingInt(const Json::Value& document, const char* key, int& field) {
    // Examples: true gives 1, 3.9 gives 3, -2.5 gives -2, and 1e10 lies outside the range and
    // leaves field unchanged; a string leaves it unchanged too.
    const Json::Value& value = document[key];
    if (value.isBool()) {
        field = value.asBool() ? 1 : 0;
    } else if (value.isInt()) {
        field = value.asInt();
    } else if (value.type() == Json::realValue) {
        double number = std::trunc(value.asDouble());
        if (number >= INT_MIN && number <= INT_MAX) field = static_cast<int>(number);
    }
}

// A list read again replaces the one read before: a second read never adds servers to the first's.
void TakeGateUrls(const Json::Value& value, std::vector<std::string>& urls) {
    // A missing member reads as null and keeps the earlier list; an array whose elements are all
    // objects or arrays gives an empty list.
    if (value.isNull()) return;
    std::vector<std::string> taken;
    std::string url;
    // A single text, number or boolean stands for a one-entry list.
    if (!value.isArray()) {
        if (SettingText(value, url)) taken.push_back(url);
    } else {
        for (const Json::Value& element : value) {
            if (SettingText(element, url)) taken.push_back(url);
        }
    }
    urls = std::move(taken);
}

bool SaveJsonFile(const std::string& path, const Json::Value& document) {
    return WriteFileAtomic(path, JsonToText(document));
}

}  // namespace

bool ReadJsonObjectFile(const std::string& path, Json::Value& document) {
    std::string text;
    std::string errors;
    Json::Value parsed;
    // Parsing goes into a local value, so document changes only when every check passes.
    if (!ReadTextFile(path, text) || !ParseJson(text, parsed, errors)) return false;
    // A file holding just null counts as an empty object, so loading it changes no field.
    if (parsed.isNull()) parsed = Json::Value(Json::objectValue);
    if (!parsed.isObject()) return false;
    document = std::move(parsed);
    return true;
}

void EnvConfigFromJson(const Json::Value& document, EnvConfig& config) {
    TakeInt(document, "languageType", config.languageType);
    TakeString(document, "gamePath", config.gamePath);
    TakeBool(document, "closeToHide", config.closeToHide);
    TakeBool(document, "downloadLimit", config.downloadLimit);
    TakeInt(document, "downloadSpeed", config.downloadSpeed);
    TakeBool(document, "predlcLimit", config.predlcLimit);
    TakeInt(document, "predlcSpeed", config.predlcSpeed);
    TakeBool(document, "automaticStart", config.automaticStart);
}

Json::Value EnvConfigToJson(const EnvConfig& config) {
    // All eight members are always written, so a saved file holds every field the loader reads
    // back.
    Json::Value document(Json::objectValue);
    document["languageType"] = config.languageType;
    document["gamePath"] = config.gamePath;
    document["closeToHide"] = config.closeToHide;
    document["downloadLimit"] = config.downloadLimit;
    document["downloadSpeed"] = config.downloadSpeed;
    document["predlcLimit"] = config.predlcLimit;
    document["predlcSpeed"] = config.predlcSpeed;
    document["automaticStart"] = config.automaticStart;
    return document;
}

void InstallLogFromJson(const Json::Value& document, InstallLog& log) {
    TakeBool(document, "firstInstall", log.firstInstall);
    TakeCount(document, "downloadSize", log.downloadSize);
    TakeCount(document, "downloadSpeed", log.downloadSpeed);
    TakeCount(document, "downloadTime", log.downloadTime);
    TakeString(document, "downloadVersion", log.downloadVersion);
}

Json::Value InstallLogToJson(const InstallLog& log) {
    Json::Value document(Json::objectValue);
    document["firstInstall"] = log.firstInstall;
    // Counts are stored as 64-bit integers, which TakeCount reads back when they are non-negative.
    document["downloadSize"] = Json::Int64{log.downloadSize};
    document["downloadSpeed"] = Json::Int64{log.downloadSpeed};
    document["downloadTime"] = Json::Int64{log.downloadTime};
    document["downloadVersion"] = log.downloadVersion;
    return document;
}

void ServerConfigFromJson(const Json::Value& document, ServerConfig& config) {
    TakeSettingText(document, "GateKey", config.GateKey);
    TakeGateUrls(document["GateURLs"], config.GateURLs);
    const Json::Value& qaGate = document["QaGate"];
    // QaGate takes a boolean or any number, where 0 is false and anything else, 0.5 included, is
    // true; other types leave it unchanged.
    if (qaGate.isBool()) {
        config.QaGate = qaGate.asBool();
    } else if (qaGate.isNumeric()) {
        config.QaGate = qaGate.asDouble() != 0.0;
    }
    TakeSettingText(document, "ActivityURL", config.ActivityURL);
    TakeSettingInt(document, "RefreshInterval", config.RefreshInterval);
    TakeSettingInt(document, "UpdateInterval", config.UpdateInterval);
    TakeSettingText(document, "TrackURL", config.TrackURL);
}

bool LoadEnvConfigFile(const std::string& path, EnvConfig& config) {
    Json::Value document;
    // config changes only when the file reads and parses as an object; fields absent from it keep
    // their values.
    if (!ReadJsonObjectFile(path, document)) return false;
    EnvConfigFromJson(document, config);
    return true;
}

bool SaveEnvConfigFile(const std::string& path, const EnvConfig& config) {
    return SaveJsonFile(path, EnvConfigToJson(config));
}

bool LoadInstallLogFile(const std::string& path, InstallLog& log) {
    Json::Value document;
    if (!ReadJsonObjectFile(path, document)) return false;
    InstallLogFromJson(document, log);
    return true;
}

bool SaveInstallLogFile(const std::string& path, const InstallLog& log) {
    return SaveJsonFile(path, InstallLogToJson(log));
}

bool LoadServerConfigFile(const std::string& path, ServerConfig& config) {
    Json::Value document;
    if (!ReadJsonObjectFile(path, document)) return false;
    ServerConfigFromJson(document, config);
    return true;
}

namespace {

// The name of entry as folder lists it: the name itself, else the one listed entry that differs from it only in
// the case of ASCII letters (a case-folding file system took the name in another spelling), else the name.
std::string ListedName(const std::filesystem::path& folder, const std::string& entry) {
    // Example: entry "Game" in a folder listing "game" gives "game"; one listing both "game" and
    // "GAME" is ambiguous and gives "Game" back. A listing error stops the scan with the matches
    // found so far.
    std::error_code error;
    std::string folded;
    int matches = 0;
    const std::string wanted = LowerAscii(entry);
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string listed = it->path().filename().string();
        // An exact listing wins at once, even when other spellings were counted before it.
        if (listed == entry) return entry;
        if (LowerAscii(listed) == wanted) {
            folded = listed;
            ++matches;
        }
    }
    return matches == 1 ? folded : entry;
}

// The absolute path with each existing step spelled as its folder lists it. On a case-folding disk through FUSE
// every spelling of a folder has an inode number of its own, so only the listed spelling can be compared by
// identity.
std::string ListedSpelling(const std::string& path) {
    // A path that cannot be made absolute is returned as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    std::filesystem::path spelled = absolute.root_path();
    bool listing = true;
    for (const std::filesystem::path& step : absolute.relative_path()) {
        const std::string name = step.string();
        const bool plain = !name.empty() && name != "." && name != "..";
        // Once a step is not an existing folder, listing stops and the remaining steps keep their
        // given spelling; "." and ".." are never looked up.
        spelled /= listing && plain ? ListedName(spelled, name) : name;
        listing = listing && std::filesystem::is_directory(spelled, error);
    }
    return spelled.string();
}

}  // namespace

bool IsLauncherWorkFolder(const std::string& folder) {
    // The engine fetches game files into the update folder and deletes what it finds there under another MD5, so a
    // game folder there would lose its installed files.
    if (folder.empty()) return false;
    // The folder is tested both as given and in its listed spelling, each against the work folder
    // in the same form, so either match counts.
    const std::string spelled = ListedSpelling(folder);
    for (const std::string& work : {GetUpdateDir(), GetSaveDir()}) {
        if (LiesInFolder(folder, work) || LiesInFolder(spelled, ListedSpelling(work))) return true;
    }
    return false;
}

std::string ReadChannelFile(const std::string& saveDir, const std::string& gamePath) {
    std::string channel;
    // The save folder's gid.txt is tried first; a failed read there falls through to the game
    // folder's copy.
    if (ReadTextFile(JoinPath(saveDir, "gid.txt"), channel)) return channel;
    if (!gamePath.empty() && ReadTextFile(JoinPath(JoinPath(gamePath, "save"), "gid.txt"), channel)) return channel;
    return {};
}
