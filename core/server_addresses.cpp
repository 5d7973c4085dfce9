/*
 * Turns a directory-server reply into lists of file-server addresses: ParseServerAddresses parses
 * the JSON, takes the game list through GetServerAddressList, then parses the "Others" member as a
 * second JSON text for the pre-download list.
 */
#include "core/server_addresses.h"

#include <algorithm>

#include "download/url_text.h"
#include "util/json.h"

bool GetServerAddressList(const Json::Value& document, const std::string& key, std::vector<std::string>& list) {
    GetJsonStringList(document, key, list);
    // Only web servers are asked; anything else (file:, ftp:, a bare word) is dropped.
    list.erase(std::remove_if(list.begin(), list.end(), [](const std::string& url) { return !IsHttpUrl(url); }),
               list.end());
    return !list.empty();
}

bool ParseServerAddresses(const std::string& text, std::vector<std::string>& dlcList,
                          std::vector<std::string>& preDlcList, std::string& error) {
    // Both lists are emptied first, so a failed parse never leaves addresses of an earlier reply
    // in them.
    dlcList.clear();
    preDlcList.clear();
    Json::Value document;
    if (!ParseJson(text, document, error)) return false;
    if (!GetServerAddressList(document, "DlcAddr", dlcList)) {
        error = "Get DlcAddr failed";
        return false;
    }
    Json::Value others;
    if (FindJsonValue(document, "Others", others) && others.isString()) {
        Json::Value inner;
        if (ParseJson(others.asString(), inner, error)) GetServerAddressList(inner, "PreDlcAddr", preDlcList);
    }
    return true;
}
