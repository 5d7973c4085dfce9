#include "update/gate_request.h"

#include <algorithm>
#include <cctype>

#include "core/launcher_data.h"
#include "util/machine_id.h"

std::string BuildGateUrl() {
    LauncherData& data = LauncherData::Instance();
    const ServerConfig config = data.serverConfig;
    const std::string localVersion = data.Snapshot().localGameVersion;
    std::string path = config.GateKey.empty() ? "get/urls?key=WIN10_" + localVersion : "get/urls?key=" + config.GateKey;
    path += "&udid=" + GetMachineId();
    if (config.QaGate) path += "&is_qa=true";
    path.erase(std::remove_if(
                   path.begin(), path.end(),
                   [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }),
               path.end());
    return path;
}

bool JsonTextForm(const Json::Value& value, std::string& text) {
    if (value.isObject() || value.isArray()) return false;
    text = value.asString();
    return true;
}
