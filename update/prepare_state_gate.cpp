/*
 * Reads the directory server's reply for each road. For the launcher road, the reply's "Others"
 * value is turned to text and parsed again as JSON. From it come the patch option, the web
 * parameter switch, the launcher's file servers, an optional activity page and the forced-update
 * flag; any failure leaves result -1 with no error text. For the game road, the reply is opened
 * through OpenReply and gives the game's file servers. When it also holds an accepted remote map,
 * that map is written as the tmp map and gateMapReceived is set, so that OnUpdate goes straight to
 * the version check.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "core/launcher_data.h"
#include "core/server_addresses.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "download/url_text.h"
#include "update/gate_request.h"
#include "update/prepare_state.h"
#include "update/reply_text.h"
#include "update/tmp_map_file.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

// A body that fails to parse and is longer than this is saved to exception/response.txt, and the
// detail names that file instead of carrying the text.
constexpr size_t kLongestShownReply = 128;

// An integer of the JSON text (not a fraction) within the signed 32-bit range.
bool IsInt32(const Json::Value& value) {
    // The type check turns away every real number, even 3.0; isInt then turns away integers beyond
    // the signed 32-bit range, such as 4294967295.
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

// The page the main window loads: an http(s) address as one token, which the language parameter extends.
bool IsWebPageAddress(const std::string& address) {
    // Any space, control character or DEL rejects the address, so the language parameter appended
    // later always ends one unbroken token.
    return IsHttpUrl(address) && std::none_of(address.begin(), address.end(), [](char c) {
               return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
           });
}

}  // namespace

void PrepareLauncherState::OnLauncherGateReply(int code, const std::string& /*url*/, const char* data, int size,
                                               const std::string& /*error*/) {
    // Every early return below leaves -1, which OnUpdate passes to HandOverFailure once hashing
    // ends.
    result = -1;
    if (code < 0) return;
    Json::Value reply;
    std::string parseError;
    if (!ParseJson(ReplyText(data, size), reply, parseError)) return;
    Json::Value othersValue;
    std::string othersText;
    if (!FindJsonValue(reply, "Others", othersValue) || !JsonTextForm(othersValue, othersText)) return;
    Json::Value others;
    if (!ParseJson(othersText, others, parseError)) return;

    LauncherData& launcher = LauncherData::Instance();
    Json::Value value;
    // A setting that is absent or of the wrong type keeps its earlier value; only a missing or
    // invalid server list fails the reply.
    if (FindJsonValue(others, "PatchOption", value) && IsInt32(value)) launcher.patchOption = value.asInt();
    if (FindJsonValue(others, "UseWebExtraParam", value) && value.isBool()) {
        launcher.useWebExtraParam = value.asBool();
    }
    std::vector<std::string> servers;
    if (!GetServerAddressList(others, "DlcAddr", servers)) return;
    // The flag is cleared only after the server list is accepted, so a failing reply leaves the
    // earlier flag as it was.
    launcher.forceUpdateLauncher = false;
    DownloadManager::Instance().cdnUrls = servers;
    if (FindJsonValue(others, "ActivityAddr", value) && value.isString() && IsWebPageAddress(value.asString())) {
        const std::string language = launcher.Snapshot().envConfig.languageCode;
        // The parameter is always joined with "&", and an empty language code becomes "en".
        const std::string address = value.asString() + "&lang=" + (language.empty() ? "en" : language);
        launcher.SetActivityAddr(address);
        // A main window built before this reply has no page; the idle state's refresh may be hours away.
        launcher.SendToMainWindow(MSG_CONTENT_READY, 0, 0);
    }
    std::string forced;
    // Any value whose text form is non-empty sets the flag; an absent value or an empty text form
    // leaves it cleared from above.
    if (FindJsonValue(others, "ForceUpdateLauncher", value) && JsonTextForm(value, forced) && !forced.empty()) {
        launcher.forceUpdateLauncher = true;
    }
    result = 1;
}

// Unlike the launcher road, every failure here sets error and detail, which the game road's
// AfterFailure passes on to the exception state.
void PrepareGameState::OnGameGateReply(int code, const std::string& url, const char* data, int size,
                                       const std::string& requestError) {
    const std::optional<std::string> reply = OpenReply(*this, code, url, data, size, requestError);
    if (!reply) return;
    const std::string& body = *reply;
    Json::Value document;
    std::string parseError;
    if (!ParseJson(body, document, parseError)) {
        error = "Parse Failed:" + parseError;
        detail = body;
        // If the file cannot be written, the detail keeps the whole body.
        if (body.size() > kLongestShownReply) {
            if (!DirectoryExists(GetExceptionDir())) CreateDirectories(GetExceptionDir());
            if (WriteTextFile(JoinPath(GetExceptionDir(), "response.txt"), body)) {
                detail = "The information has been saved to file:exception/response.txt";
            }
        }
        return;
    }
    std::vector<std::string> servers;
    // The body is kept as detail, so the exception state shows what the server sent.
    if (!GetServerAddressList(document, "DlcAddr", servers)) {
        error = "Invalid DlcAddr";
        detail = body;
        return;
    }
    DownloadManager::Instance().cdnUrls = servers;

    LauncherData& launcher = LauncherData::Instance();
    Json::Value cdn;
    std::string mapText;
    std::string mapError;
    // The map is optional: a missing, unparsable or unaccepted CDN value still gives result 1 with
    // gateMapReceived false, and OnUpdate then fetches the map in RequestRemoteState.
    if (FindJsonValue(document, "CDN", cdn) && JsonTextForm(cdn, mapText) &&
        ParseVersionMap(mapText, launcher.versionMaps[remoteKey], mapError) &&
        HoldsAcceptedVersion(mapText, launcher.versionMaps[remoteKey], road_.launcherMapVersions)) {
        // With no tmp map path (no game folder), the write is skipped; a failed write returns with
        // result still -1.
        if (!tmpMapPath.empty() && !WriteTmpMap(tmpMapPath, mapText, error, detail)) return;
        const std::string version = GetMapVersion(launcher.versionMaps[remoteKey]);
        launcher.SetRemoteGameVersion(version);
        gateMapReceived = true;
    }
    result = 1;
}
