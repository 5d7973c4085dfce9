#include "update/gate_request.h"

#include <algorithm>

#include "core/launcher_data.h"
#include "core/version_text.h"
#include "download/url_text.h"
#include "util/machine_id.h"

namespace {

std::string WithoutWhiteSpace(std::string text) {
    text.erase(std::remove_if(
                   text.begin(), text.end(),
                   [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }),
               text.end());
    return text;
}

// A setting or the machine id as one query value: white space removed as it always was, and every byte that
// could end the value or the address ("&", "#", "?", quotes, controls, bytes above ASCII) percent-encoded.
// "%" stays: the machine id has always carried it as it stands, and what it starts is read inside the value.
std::string QueryValue(const std::string& text) { return PercentEncode(WithoutWhiteSpace(text), "%/"); }

}  // namespace

std::string BuildGateUrl() {
    LauncherData& data = LauncherData::Instance();
    const ServerConfig config = data.serverConfig;
    // A local map promoted before its version was checked may hold any text: the request then goes as for a
    // game without a version, and the road's new map mends it.
    const std::string localVersion = data.Snapshot().localGameVersion;
    std::string path = config.GateKey.empty()
                           ? "get/urls?key=WIN10_" + (IsVersionText(localVersion) ? localVersion : std::string())
                           : "get/urls?key=" + QueryValue(config.GateKey);
    path += "&udid=" + QueryValue(GetMachineId());
    if (config.QaGate) path += "&is_qa=true";
    return path;
}

bool JsonTextForm(const Json::Value& value, std::string& text) {
    if (value.isObject() || value.isArray()) return false;
    text = value.asString();
    return true;
}
