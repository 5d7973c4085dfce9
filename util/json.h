#pragma once

#include <string>
#include <vector>

#include <json/json.h>

// Parses text with the reader's default settings. False for an empty text (value and errors untouched) or when
// the text does not parse cleanly (errors gets the reader's text).
bool ParseJson(const std::string& text, Json::Value& value, std::string& errors);

// The launcher's file form: tab indentation, members in byte order of their keys, " : ", characters outside
// ASCII as \u escapes, no line break after the last brace. Bytes of a string that are not UTF-8 (a folder
// name from an old archive) are written as they stand, and ParseJson gives them back unchanged.
std::string JsonToText(const Json::Value& value);
// The compact form of telemetry bodies.
std::string JsonToCompactText(const Json::Value& value);

// Finds the first member named key whose value is not null, members searched in ascending order of their names,
// descending into array members (their object elements) but not into object members.
bool FindJsonValue(const Json::Value& value, const std::string& key, Json::Value& found);

// Clears list, then takes the value found for key: each element's text form of an array, or the value's own
// text form. Elements without a text form (objects, arrays) are skipped. True when the list is not empty.
bool GetJsonStringList(const Json::Value& document, const std::string& key, std::vector<std::string>& list);

// Writes the names as a JSON array of strings in the file form, through a temporary file renamed over path.
// False when it could not be written.
[[nodiscard]] bool WriteJsonStringList(const std::string& path, const std::vector<std::string>& list);

// Appends the text forms of the elements of the JSON array in path (elements without one are skipped). False
// (list untouched) when the file cannot be read or parsed, or its root is not an array.
bool ReadJsonStringList(const std::string& path, std::vector<std::string>& list);
