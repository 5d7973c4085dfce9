#pragma once

#include <cstddef>
#include <string>

struct DownloadHooks;

// The four telemetry events. The Send* builders run on the worker only: each reads the launcher's
// state at that moment, writes one compact JSON body whose members are all strings and either posts it
// at once (blocking, at most the telemetry time-out) or queues it for the idle state.

inline constexpr const char* kTelemetryGameId = "10043";

// The UTC date ("%4d-%02d-%02d") and the date, a blank and the time ("%02d:%02d:%02d"), from one
// reading of the clock. Always true.
bool GetDateTimeStrings(std::string& date, std::string& time);

// "qvrolepcstarteruiclick", queued.
void SendUiClickEvent(const std::string& uitype, const std::string& action);
// "qvrolepclauncherdetail", posted at once; speed, size and time only for a pause and for the end of a
// run's downloads.
void SendLauncherDetailEvent(const std::string& actionId, const std::string& speed, const std::string& size,
                             const std::string& downloadTime);
// "qvrolepclauncher", posted at once when sendNow, else queued.
void SendLauncherEvent(const std::string& printInfo, const std::string& speed, const std::string& size,
                       const std::string& actionType, const std::string& step, bool sendNow);
// "qvrolepcstartersetting", queued; the two flags only when not empty.
void SendStarterSettingEvent(const std::string& ifAutostart, const std::string& closeSet, int installLimit,
                             int preInstallLimit);

// The bodies the builders send (worker only), for the builders and their tests.
std::string BuildUiClickEvent(const std::string& uitype, const std::string& action);
std::string BuildLauncherDetailEvent(const std::string& actionId, const std::string& speed, const std::string& size,
                                     const std::string& downloadTime);
std::string BuildLauncherEvent(const std::string& printInfo, const std::string& speed, const std::string& size,
                               const std::string& actionType, const std::string& step);
std::string BuildStarterSettingEvent(const std::string& ifAutostart, const std::string& closeSet, int installLimit,
                                     int preInstallLimit);

// The first bytes of text, at most maxBytes, ending on a whole UTF-8 character.
std::string CutAtUtf8Boundary(const std::string& text, std::size_t maxBytes);

// The access token of a telemetry endpoint address: the value of its "token" query parameter (empty
// when it has none).
std::string AccessTokenOf(const std::string& trackUrl);

// Worker: the download manager's step reports ("pause", "done": sent at once) and detail reports become
// these events, each built and posted by a task of its own after the engine's current work.
void AddTelemetryHooks(DownloadHooks& hooks);
