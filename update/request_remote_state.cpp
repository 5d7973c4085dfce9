/*
 * Fetches the road's version map by name from the file servers when the directory server's reply
 * carried none. The reply must parse and hold an accepted version. It is then saved as the tmp
 * map, the remote game version is set on roads that ask for it, and the downloading version is
 * read back from that file. OnUpdate waits while result is 0, then moves to the version check or
 * to the road's failure handling.
 */
#include "update/request_remote_state.h"

#include <memory>
#include <optional>

#include <json/json.h>

#include "core/launcher_data.h"
#include "core/version_map.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "update/check_version_state.h"
#include "update/gate_request.h"
#include "update/reply_text.h"
#include "update/state_download_callbacks.h"
#include "update/tmp_map_file.h"
#include "util/files.h"
#include "util/json.h"

RequestRemoteState::RequestRemoteState(const Road& road) : RoadState(road) {}

void RequestRemoteState::OnEnter(State* /*previous*/) {
    LauncherData& data = LauncherData::Instance();
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    remoteKey = road_.remoteKey;
    tmpMapPath = road_.TmpMapPath();
    result = 0;
    DownloadManager& manager = DownloadManager::Instance();
    // The request carries only the map's file name; baseUrls switches from the gate's addresses to
    // the file servers that the gate reply stored.
    manager.baseUrls = manager.cdnUrls;
    manager.DownloadMemory(road_.mapName, "", StateRequestDoneCallback, GetType());
    // 95 continues the prepare state's hashing progress, which runs from 0 to 90.
    data.SendToMainWindow(MSG_CHECK_PROGRESS, 0, 95);
}

void RequestRemoteState::OnRequestDone(int code, const std::string& url, const char* data, int size,
                                       const std::string& requestError) {
    const std::optional<std::string> reply = OpenReply(*this, code, url, data, size, requestError);
    if (!reply) return;
    const std::string& body = *reply;
    LauncherData& launcher = LauncherData::Instance();
    std::string parseError;
    if (!ParseVersionMap(body, launcher.versionMaps[remoteKey], parseError)) {
        error = "Load Failed:" + parseError;
        detail = body;
        return;
    }
    if (!HoldsAcceptedVersion(body, launcher.versionMaps[remoteKey], road_.launcherMapVersions)) {
        // A map of an unaccepted version is cleared, leaving the remote map empty.
        launcher.versionMaps[remoteKey].clear();
        error = "Load Failed:invalid version";
        detail = url;
        return;
    }
    if (!tmpMapPath.empty() && !WriteTmpMap(tmpMapPath, body, error, detail)) return;
    if (road_.setsRemoteGameVersion) launcher.SetRemoteGameVersion(GetMapVersion(launcher.versionMaps[remoteKey]));
    // This reads the written file, so with no tmp map path it finds nothing, and
    // downloadingGameVersion keeps its old value.
    TakeDownloadingVersion();
    result = 1;
}

// The version reported as the one being downloaded, read back from the tmp map as written.
void RequestRemoteState::TakeDownloadingVersion() {
    std::string text;
    Json::Value document;
    Json::Value version;
    std::string parseError;
    if (!ReadTextFile(tmpMapPath, text) || !ParseJson(text, document, parseError) ||
        !FindJsonValue(document, "version", version)) {
        return;
    }
    std::string found;
    // The version may be a plain string, or an object whose md5 field gives the text; any other
    // form leaves the value unchanged.
    if (version.isString()) {
        found = version.asString();
    } else if (!version.isObject() || !JsonTextForm(version["md5"], found)) {
        return;
    }
    LauncherData::Instance().downloadingGameVersion = found;
}

void RequestRemoteState::OnUpdate() {
    if (result == 0) return;
    if (result > 0) {
        LauncherData::Instance().ChangeState(std::make_unique<CheckVersionState>(road_));
    } else {
        HandOverFailure();
    }
}
