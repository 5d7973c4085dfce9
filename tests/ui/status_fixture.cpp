/*
 * Supplies the launcher status tests with a loopback fault server and helpers over the main
 * window. LoopbackServers serves a gate reply, a launcher version map and a telemetry endpoint
 * from construction on. ServeGame adds a release and its version map and can throttle one file,
 * and SettingsJson points the launcher's service settings at the server. TelemetryBodies and
 * TelemetryCount read back the POST bodies it recorded. The other helpers set or await
 * LauncherData's run status, reach labels on the asset tab pages and post messages to the main
 * window, draining the UI after.
 */
#include "tests/ui/status_fixture.h"

#include <gtest/gtest.h>


#include "core/launcher_data.h"
#include "tests/support/test_bytes.h"

namespace statustest {

LoopbackServers::LoopbackServers() {
    server_.AddFile("gate/get/urls", uitest::GateReplyText(server_.BaseUrl()));
    server_.AddFile("launcher/launcher_version_map.txt", uitest::VersionMapText("1_0_0", {}));
    server_.AddFile("track", "{}");
}

void LoopbackServers::ServeGame(const std::string& version, const uitest::Release& files, const std::string& slowFile,
                                int64_t bytesPerSecond) {
    for (const auto& [name, bytes] : files) server_.AddFile("game/" + name, bytes);
    server_.AddFile("game/version_map.txt", uitest::VersionMapText(version, files));
    // With an empty slowFile every file goes at full speed; otherwise only that one file is
    // scripted to arrive at bytesPerSecond.
    if (!slowFile.empty()) server_.Script("game/" + slowFile, {}, test::FaultRule::SlowAt(bytesPerSecond));
}

void LoopbackServers::DelayNextGateReply(int millis) {
    server_.Script("gate/get/urls", {test::FaultRule::StallAfter(0, millis)});
}

std::string LoopbackServers::SettingsJson() const {
    return "{\"GateURLs\" : [\"" + server_.BaseUrl() + "gate/\"], \"TrackURL\" : \"" + server_.BaseUrl() + "track\"}";
}

std::vector<std::string> LoopbackServers::TelemetryBodies() const {
    std::vector<std::string> bodies;
    for (const test::FaultRequest& request : server_.Requests()) {
        if (request.method == "POST") bodies.push_back(request.body);
    }
    return bodies;
}

// A body counts once when it holds both strings; an empty second string is found in every body, so
// TelemetryCount(x, "") counts the bodies holding x.
int LoopbackServers::TelemetryCount(const std::string& first, const std::string& second) const {
    int count = 0;
    for (const std::string& body : TelemetryBodies()) {
        if (body.find(first) != std::string::npos && body.find(second) != std::string::npos) ++count;
    }
    return count;
}

uitest::Release SmallGameRelease(std::size_t dataBytes) {
    return {{"VOSK.exe", test::TempDir::Read(uitest::BuiltGameStub())},
            {"VOSK_Data/level0.bin", test::MakeBytes(dataBytes, 7)},
            {"readme.txt", "Varneth test release\n"}};
}

void SetRunStatus(StateType stateType, int stateMode, bool paused) {
    LauncherData& data = LauncherData::Instance();
    RunStatus status = data.GetRunStatus();
    status.stateType = stateType;
    status.stateMode = stateMode;
    status.downloadPaused = paused;
    data.SetRunStatus(status);
}

bool WaitUntilSettled() {
    return uitest::SpinUntil([] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; });
}

kit::Label* LabelOf(const kit::Form& form, std::string_view name) { return form.Find<kit::Label>(name); }

// -1 when there is no tab control, a value no page index takes.
int CurrentAssetPage(const MainForm& form) { return form.tabAssets != nullptr ? form.tabAssets->CurSel() : -1; }

kit::Control* AssetPageControl(const MainForm& form, int page, std::string_view name) {
    if (form.tabAssets == nullptr) return nullptr;
    // A page that is not a Box, or an index with no item, gives null through the cast and so a
    // null control.
    auto* box = dynamic_cast<kit::Box*>(form.tabAssets->ItemAt(static_cast<std::size_t>(page)));
    return box != nullptr ? box->FindSubControl(name) : nullptr;
}

std::string AssetPageText(const MainForm& form, int page, std::string_view name) {
    auto* label = dynamic_cast<kit::Label*>(AssetPageControl(form, page, name));
    // EXPECT_NE marks the test failed but lets it go on, and the empty string then makes the
    // caller's comparison fail too.
    EXPECT_NE(label, nullptr) << name;
    return label != nullptr ? label->GetText() : std::string();
}

void Deliver(MainForm& form, uint32_t message, uint64_t wParam, uint64_t lParam) {
    form.PostMessage(message, wParam, lParam);
    uitest::DrainUi();
}

}  // namespace statustest
