/*
 * Builds the launcher's telemetry events as one-line JSON texts and hands them to DownloadManager.
 * Each builder starts from CommonMembers, adds members from a LauncherData snapshot, the download
 * statistics and machine facts, then ends in Finish, which removes the track address's access
 * token wherever it stands as a token= parameter value in any member. The Send functions queue or
 * post the result, and AddTelemetryHooks routes the download engine's reports through
 * LauncherData.
 */
#include "core/telemetry_events.h"

#include <cstdint>
#include <cstdio>

#include <json/json.h>

#include "core/launcher_data.h"
#include "core/version_text.h"
#include "download/download_manager.h"
#include "download/telemetry_actions.h"
#include "platform/clock.h"
#include "platform/machine_facts.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "util/files.h"
#include "util/machine_id.h"
#include "util/registry.h"
#include "util/strings.h"

namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
constexpr const char* kGameInstanceLock = "_Vosk_Instance_";

// Where a query parameter's value ends: at the next parameter or fragment, or where the address itself ends
// inside a longer text.
bool EndsQueryValue(char c) {
    static const std::string kEnds = "&#\"'<>()[]{}|\\^` \t\r\n";
    return kEnds.find(c) != std::string::npos;
}

// Removes the token wherever it is the whole value of a "token=" query parameter; the same characters
// elsewhere in a text are the text's own.
void CutTokenParameters(std::string& text, const std::string& token) {
    if (token.empty()) return;
    const std::string name = "token=";
    // Each occurrence is checked on its own; after an erase the search resumes one character past
    // the match.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t value = at + name.size();
        // Only a real parameter counts: "token=" right after "?" or "&", so "mytoken=abc" is left
        // alone.
        const bool parameter = at > 0 && (text[at - 1] == '?' || text[at - 1] == '&');
        const size_t end = value + token.size();
        if (!parameter || text.compare(value, token.size(), token) != 0) continue;
        // With token "abc", "?token=abc&x" becomes "?token=&x" and "?token=abc" at the end becomes
        // "?token="; "?token=abcd" stays, since "d" does not end the value.
        if (end < text.size() && !EndsQueryValue(text[end])) continue;
        text.erase(value, token.size());
    }
}

Json::Value CommonMembers(const char* logType) {
    std::string date;
    std::string time;
    // The event date and time come from one UTC reading taken here.
    GetDateTimeStrings(date, time);
    Json::Value body(Json::objectValue);
    body["log_type"] = logType;
    body["game_id"] = kTelemetryGameId;
    body["event_date"] = date;
    body["event_time"] = time;
    return body;
}

// The endpoint's access token never travels inside an event as part of an address that carried it there.
std::string Finish(Json::Value& body) {
    // The token is taken from the current track address on each call; an address without one gives
    // an empty token and nothing is cut.
    const std::string token = AccessTokenOf(DownloadManager::Instance().trackUrl);
    for (const std::string& name : body.getMemberNames()) {
        // Every member is read back as text, cut and stored again as text.
        std::string value = body[name].asString();
        CutTokenParameters(value, token);
        body[name] = value;
    }
    Json::StreamWriterBuilder writer;
    // Non-ASCII text is written as UTF-8 bytes rather than escapes, on a single line without
    // indentation.
    writer["emitUTF8"] = true;
    writer["indentation"] = "";
    return Json::writeString(writer, body);
}

std::string LauncherFolder() {
    const std::string& exe = platform::ExecutablePath();
    // The folder keeps its trailing slash; a path without any slash gives the empty text.
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// Unknown free space is sent as the empty text rather than as a size that would claim a full drive.
std::string LeftCapacity(const std::string& gamePath) {
    uint64_t total = 0;
    uint64_t free = 0;
    if (gamePath.empty() || !GetDiskSpace(gamePath, total, free)) return {};
    return FormatSize(free);
}

std::string IfInstallPlay(const SharedFields& fields, bool gameStarting) {
    // The answer is "-1" unless a pre-download version exists and CompareVersions gives 1 for it
    // against the local and remote versions.
    if (fields.preDownloadVersion.empty()) return "-1";
    if (CompareVersions(fields.preDownloadVersion, fields.localGameVersion, fields.remoteGameVersion) != 1) return "-1";
    // Otherwise "1" when the game is starting or another process holds the game's instance lock,
    // else "0".
    if (gameStarting) return "1";
    return platform::NamedLockHeldElsewhere(kGameInstanceLock) ? "1" : "0";
}

}  // namespace

bool GetDateTimeStrings(std::string& date, std::string& time) {
    const platform::SystemTime now = platform::UtcNow();
    char buffer[64];
    // The date as year-month-day with zero-padded month and day; the time member holds the date, a
    // space and zero-padded hours:minutes:seconds.
    std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02d", now.year, now.month, now.day);
    date = buffer;
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    time = date + " " + buffer;
    return true;
}

std::string CutAtUtf8Boundary(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the lead byte of the character the limit splits.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string AccessTokenOf(const std::string& trackUrl) {
    const size_t query = trackUrl.find('?');
    if (query == std::string::npos) return {};
    // Pairs are read between "&" separators after the "?"; the scan stops at "#", so a token in
    // the fragment is never taken. Example: "?a=1&token=abc#x" gives "abc"; a query without token=
    // gives the empty text.
    for (size_t at = query + 1; at < trackUrl.size();) {
        size_t end = trackUrl.find_first_of("&#", at);
        if (end == std::string::npos) end = trackUrl.size();
        const std::string pair = trackUrl.substr(at, end - at);
        // The first token= pair wins, and its value runs to the next "&" or "#".
        if (pair.rfind("token=", 0) == 0) return pair.substr(6);
        if (end < trackUrl.size() && trackUrl[end] == '#') break;
        at = end + 1;
    }
    return {};
}

std::string BuildUiClickEvent(const std::string& uitype, const std::string& action) {
    Json::Value body = CommonMembers("qvrolepcstarteruiclick");
    body["pc_id"] = GetMachineId();
    body["uitype"] = uitype;
    body["action"] = LowerAscii(action);
    return Finish(body);
}

std::string BuildLauncherDetailEvent(const std::string& actionId, const std::string& speed, const std::string& size,
                                     const std::string& downloadTime) {
    LauncherData& data = LauncherData::Instance();
    // One snapshot supplies every shared field of the event, so they are read together rather than
    // one by one.
    const SharedFields fields = data.Snapshot();
    Json::Value body = CommonMembers("qvrolepclauncherdetail");
    body["idfa"] = ReadMachineRegistryString("SOFTWARE\\Microsoft\\Cryptography\\", "MachineGuid");
    body["channel"] = data.channel;
    body["game_version"] = fields.localGameVersion;
    body["download_game_version"] = fields.remoteGameVersion;
    body["language"] = fields.envConfig.languageCode;
    body["cpu"] =
        ReadMachineRegistryString("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\", "ProcessorNameString");
    body["system_type"] = "win";
    // system_ver joins the major and minor version numbers and the build with dots.
    body["system_ver"] = ReadMachineRegistryNumber(kCurrentVersionKey, "CurrentMajorVersionNumber") + "." +
                         ReadMachineRegistryNumber(kCurrentVersionKey, "CurrentMinorVersionNumber") + "." +
                         ReadMachineRegistryString(kCurrentVersionKey, "CurrentBuild");
    body["action_id"] = actionId;
    // Only the paused and the two downloaded actions carry speed, size and download time; other
    // actions leave these members out.
    if (actionId == kDetailDownloadPaused || actionId == kDetailFirstInstallDownloaded ||
        actionId == kDetailUpdateDownloaded) {
        body["speed"] = speed;
        body["size"] = size;
        body["download_time"] = downloadTime;
    }
    return Finish(body);
}

std::string BuildLauncherEvent(const std::string& printInfo, const std::string& speed, const std::string& size,
                               const std::string& actionType, const std::string& step) {
    LauncherData& data = LauncherData::Instance();
    DownloadManager& manager = DownloadManager::Instance();
    const SharedFields fields = data.Snapshot();
    const std::string lowerStep = LowerAscii(step);
    Json::Value body = CommonMembers("qvrolepclauncher");
    body["pc_id"] = GetMachineId();
    body["action_type"] = LowerAscii(actionType);
    body["step"] = lowerStep;
    body["language"] = fields.envConfig.languageCode;
    body["install_game_path"] = fields.envConfig.gamePath;
    body["install_launcher_path"] = LauncherFolder();
    body["speed"] = speed;
    body["limit_speed"] = std::to_string(fields.envConfig.downloadSpeed);
    body["size"] = size;
    if (std::optional<std::string> address = platform::HostAddress()) body["ip"] = *address;
    body["system_language"] = data.skinLanguageCode;
    body["system"] = ReadMachineRegistryString(kCurrentVersionKey, "ProductName");
    body["lowest_speed"] = FormatSize(static_cast<uint64_t>(manager.lowestSpeed));
    body["highest_speed"] = FormatSize(static_cast<uint64_t>(manager.highestSpeed));
    body["lowest_speed_location"] = manager.lowestSpeedLocation;
    body["game_version"] = fields.localGameVersion;
    body["download_game_version"] = data.downloadingGameVersion;
    body["left_capacity"] = LeftCapacity(fields.envConfig.gamePath);
    std::string info = printInfo;
    // step is compared in lowercase; for pre_install, a print info of exactly "rungame" marks the
    // game starting: it is sent empty and counts as playing in if_install_play.
    if (lowerStep == "pre_install") {
        const bool gameStarting = printInfo == "rungame";
        if (gameStarting) info.clear();
        body["if_install_play"] = IfInstallPlay(fields, gameStarting);
    }
    body["print_info"] = info;
    return Finish(body);
}

std::string BuildStarterSettingEvent(const std::string& ifAutostart, const std::string& closeSet, int installLimit,
                                     int preInstallLimit) {
    const SharedFields fields = LauncherData::Instance().Snapshot();
    Json::Value body = CommonMembers("qvrolepcstartersetting");
    body["pc_id"] = GetMachineId();
    body["language"] = fields.envConfig.languageCode;
    // An empty autostart or close text means that setting did not change, and its member is left
    // out.
    if (!ifAutostart.empty()) body["if_autostart"] = ifAutostart;
    if (!closeSet.empty()) body["close_set"] = closeSet;
    body["install_speed_limit"] = std::to_string(installLimit);
    body["pre_install_speed_limit"] = std::to_string(preInstallLimit);
    return Finish(body);
}

// UI clicks and setting reports are queued, detail events are posted, and launcher events choose
// between the two by sendNow.
void SendUiClickEvent(const std::string& uitype, const std::string& action) {
    DownloadManager::Instance().QueueTelemetry(BuildUiClickEvent(uitype, action));
}

void SendLauncherDetailEvent(const std::string& actionId, const std::string& speed, const std::string& size,
                             const std::string& downloadTime) {
    DownloadManager::Instance().PostTelemetry(BuildLauncherDetailEvent(actionId, speed, size, downloadTime));
}

void SendLauncherEvent(const std::string& printInfo, const std::string& speed, const std::string& size,
                       const std::string& actionType, const std::string& step, bool sendNow) {
    const std::string body = BuildLauncherEvent(printInfo, speed, size, actionType, step);
    if (sendNow) {
        DownloadManager::Instance().PostTelemetry(body);
    } else {
        DownloadManager::Instance().QueueTelemetry(body);
    }
}

void SendStarterSettingEvent(const std::string& ifAutostart, const std::string& closeSet, int installLimit,
                             int preInstallLimit) {
    DownloadManager::Instance().QueueTelemetry(
        BuildStarterSettingEvent(ifAutostart, closeSet, installLimit, preInstallLimit));
}

// Posted as tasks, so that the engine's window messages and state changes never wait for the endpoint.
void AddTelemetryHooks(DownloadHooks& hooks) {
    // Each hook only forwards its arguments to the matching LauncherData report; reportStep adds
    // empty texts before and after the action and true at the end.
    hooks.reportStep = [](const std::string& speed, const std::string& size, const std::string& action) {
        LauncherData::Instance().ReportLauncherStep("", speed, size, action, "", true);
    };
    hooks.reportDetail = [](const std::string& action, const std::string& speed, const std::string& size,
                            const std::string& time) {
        LauncherData::Instance().ReportLauncherDetail(action, speed, size, time);
    };
}
