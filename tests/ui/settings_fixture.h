#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/run_status.h"
#include "tests/support/fault_server.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main_form.h"
#include "ui/setting_form.h"

namespace settingstest {

// Opens the settings window with a click on the main window's settings button; null when none opened.
SettingForm* OpenSettings(MainForm& main);
SettingForm* OpenSettings();
bool SettingsOpen();
// Closes a settings window left open by a failed check, so the main window can close.
void CloseSettings();

// A recorder in place of the desktop's URL handler: every address the launcher opens is appended to a
// file, one a line. Set while it lives.
class UrlRecorder {
public:
    explicit UrlRecorder(const uitest::LauncherUi& launcher);
    ~UrlRecorder();
    std::string Opened() const;
    // Waits (bounded) until the record is exactly `lines`.
    bool WaitFor(const std::string& lines) const;
    // Lets the UI loop run until every opener started so far has ended, so the record is complete.
    bool WaitForOpenersToEnd() const;

private:
    std::filesystem::path script_;
    std::filesystem::path record_;
};

// Publishes a run status as the worker does and lets the main window refresh its texts.
void PublishRunStatus(const RunStatus& status);

// A loopback server that stands for the gate (answering every request with an error) and records the
// telemetry the launcher posts; the launcher's service settings point at it.
class TelemetryRecorder {
public:
    // `extraSettings`: further members of the service settings, e.g. "\"ActivityURL\" : \"...\"".
    explicit TelemetryRecorder(const uitest::LauncherUi& launcher, const std::string& extraSettings = "");
    // The bodies received so far whose log type is `logType`.
    std::vector<std::string> Bodies(const std::string& logType) const;
    // Waits (bounded) until at least `count` such bodies arrived.
    std::vector<std::string> WaitForBodies(const std::string& logType, std::size_t count) const;
    // The requests other than telemetry posts: each update run asks the gate first.
    std::size_t GateRequests() const;

private:
    test::FaultServer server_;
};

}  // namespace settingstest
