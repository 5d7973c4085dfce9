#pragma once

#include <string>
#include <vector>

#include <json/json.h>

// The file-server list named key in a directory-server reply (a string or an array of strings, found as
// FindJsonValue finds it), keeping only http and https addresses in their order. True when any is left.
bool GetServerAddressList(const Json::Value& document, const std::string& key, std::vector<std::string>& list);

// The game's and the pre-download's file servers of a directory-server reply ("DlcAddr", and "PreDlcAddr"
// inside the JSON text of "Others"). False with the reason in error when the reply does not parse or names
// no usable game file server; the pre-download list may stay empty.
bool ParseServerAddresses(const std::string& text, std::vector<std::string>& dlcList,
                          std::vector<std::string>& preDlcList, std::string& error);
