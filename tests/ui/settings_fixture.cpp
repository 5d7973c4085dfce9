/*
 * Drives the settings window and the launcher's outward effects for UI tests. OpenSettings clicks
 * the main window's settings button and spins the UI loop until a visible SettingForm is found,
 * and CloseSettings cancels any such form and waits for it to go. UrlRecorder writes a shell
 * script into the launcher folder and points LAUNCHER_URL_OPENER at it while it lives, so each
 * opened address lands in a record file. TelemetryRecorder points the service settings at a
 * loopback fault server and filters the requests it recorded.
 */
#include "tests/ui/settings_fixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/view/qt_access.h"
#include "tests/support/processes.h"

namespace settingstest {

SettingForm* OpenSettings(MainForm& main) {
    uitest::ClickControl(main, "btn_settings");
    SettingForm* form = nullptr;
    uitest::SpinUntil([&] {
        form = dynamic_cast<SettingForm*>(uitest::FindForm(SettingForm::kClassName));
        return form != nullptr && form->IsVisible();
    });
    // LayoutNow runs before returning, so callers that read control rects or grab pixels see the
    // window laid out.
    if (form != nullptr) kit::WidgetOf(*form)->LayoutNow();
    return form;
}

SettingForm* OpenSettings() { return OpenSettings(*uitest::FindMainForm()); }

bool SettingsOpen() { return uitest::FindForm(SettingForm::kClassName) != nullptr; }

void CloseSettings() {
    if (auto* form = dynamic_cast<SettingForm*>(uitest::FindForm(SettingForm::kClassName))) form->OnCancel();
    uitest::SpinUntil([] { return !SettingsOpen(); });
}

UrlRecorder::UrlRecorder(const uitest::LauncherUi& launcher)
    : script_(launcher.Folder() / "url_recorder.sh"), record_(launcher.Folder() / "opened_urls.txt") {
    // The script appends its first argument plus a newline to the record file, so two opened
    // addresses read back as "a\nb\n".
    launcher.Dir().Write("url_recorder.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    chmod(script_.c_str(), 0755);
    // Overwrite is 1, so a value left in the environment is replaced for as long as the recorder
    // lives.
    setenv("LAUNCHER_URL_OPENER", script_.c_str(), 1);
}

UrlRecorder::~UrlRecorder() { unsetenv("LAUNCHER_URL_OPENER"); }

std::string UrlRecorder::Opened() const { return test::TempDir::Read(record_); }

bool UrlRecorder::WaitFor(const std::string& lines) const {
    return uitest::SpinUntil([&] { return Opened() == lines; });
}

bool UrlRecorder::WaitForOpenersToEnd() const {
    return uitest::SpinUntil([&] { return test::ChildrenRunningWith(script_.string()).empty(); });
}

void PublishRunStatus(const RunStatus& status) {
    LauncherData& data = LauncherData::Instance();
    data.SetRunStatus(status);
    data.SendToMainWindow(MSG_REFRESH_TEXTS, 0, 0);
    uitest::DrainUi();
}

TelemetryRecorder::TelemetryRecorder(const uitest::LauncherUi& launcher, const std::string& extraSettings) {
    server_.AddFile("/track", "{}");
    // extraSettings is joined with a comma only when non-empty, so the empty default still closes
    // the object right after TrackURL.
    launcher.Dir().Write("save/setting.json", "{\"GateURLs\" : [\"" + server_.BaseUrl() +
                                                  "gate/\"], \"TrackURL\" : \"" + server_.BaseUrl() + "track\"" +
                                                  (extraSettings.empty() ? "" : ", " + extraSettings) + "}");
}

std::vector<std::string> TelemetryRecorder::Bodies(const std::string& logType) const {
    std::vector<std::string> bodies;
    for (const test::FaultRequest& request : server_.Requests()) {
        if (request.body.find("\"log_type\":\"" + logType + "\"") != std::string::npos) bodies.push_back(request.body);
    }
    return bodies;
}

std::size_t TelemetryRecorder::GateRequests() const {
    std::size_t count = 0;
    // Only paths starting with "gate/" count, so posts to "track" are left out.
    for (const test::FaultRequest& request : server_.Requests()) count += request.path.starts_with("gate/") ? 1 : 0;
    return count;
}

std::vector<std::string> TelemetryRecorder::WaitForBodies(const std::string& logType, std::size_t count) const {
    uitest::SpinUntil([&] { return Bodies(logType).size() >= count; });
    return Bodies(logType);
}

}  // namespace settingstest
