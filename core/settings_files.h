#pragma once

#include <string>

#include <json/json.h>

#include "core/env_config.h"
#include "core/install_log.h"
#include "core/server_config.h"

// Readers and writers of the settings records' JSON files. Readers take a member only when its value has the
// field's type; every other field keeps its value.

// Reads and parses a settings file holding one object. False when it cannot be read or parsed, or its top
// level is neither an object nor null (null reads as an empty object).
bool ReadJsonObjectFile(const std::string& path, Json::Value& document);

void EnvConfigFromJson(const Json::Value& document, EnvConfig& config);
Json::Value EnvConfigToJson(const EnvConfig& config);

void InstallLogFromJson(const Json::Value& document, InstallLog& log);
Json::Value InstallLogToJson(const InstallLog& log);

void ServerConfigFromJson(const Json::Value& document, ServerConfig& config);

// Whole-file forms: load gives false as ReadJsonObjectFile does; save writes through a temporary file renamed
// over path and gives false when it could not write.
bool LoadEnvConfigFile(const std::string& path, EnvConfig& config);
[[nodiscard]] bool SaveEnvConfigFile(const std::string& path, const EnvConfig& config);
bool LoadInstallLogFile(const std::string& path, InstallLog& log);
[[nodiscard]] bool SaveInstallLogFile(const std::string& path, const InstallLog& log);
bool LoadServerConfigFile(const std::string& path, ServerConfig& config);

// Whether folder is the launcher's update or save folder or lies inside one, under any name of it (a symbolic
// link, a bind mount, the launcher started through another mount of its own folder, another case of its name on
// a case-folding disk).
bool IsLauncherWorkFolder(const std::string& folder);

// The channel text: the bytes of the launcher's save/gid.txt, else of the game folder's save/gid.txt (not
// looked for when gamePath is empty), else empty.
std::string ReadChannelFile(const std::string& saveDir, const std::string& gamePath);
