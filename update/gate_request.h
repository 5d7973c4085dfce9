#pragma once

#include <string>

#include <json/json.h>

// The directory-server request path: "get/urls?key=" and the "GateKey" setting, or "WIN10_" and the local game
// version when it is a version text; "&udid=" and the machine id; "&is_qa=true" with the "QaGate" setting. Key
// and id lose their white space and have every byte that could end a query value percent-encoded.
std::string BuildGateUrl();

// The JSON text form of a value: a string as it stands, a number in decimal, a boolean as "true"/"false",
// null as empty. False for objects and arrays, which have none.
bool JsonTextForm(const Json::Value& value, std::string& text);
