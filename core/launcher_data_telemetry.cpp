/*
 * Hands telemetry events from the calling thread to the worker. Each Report method copies its
 * arguments into a lambda and posts it, so the strings outlive the caller's references and the
 * Send functions run on the worker.
 */
#include "core/launcher_data.h"
#include "core/telemetry_events.h"
#include "kit/base/thread_manager.h"

void LauncherData::ReportUiClick(const std::string& uitype, const std::string& action) {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [uitype, action] { SendUiClickEvent(uitype, action); });
}

void LauncherData::ReportLauncherDetail(const std::string& actionId, const std::string& speed, const std::string& size,
                                        const std::string& downloadTime) {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [actionId, speed, size, downloadTime] {
        SendLauncherDetailEvent(actionId, speed, size, downloadTime);
    });
}

void LauncherData::ReportLauncherStep(const std::string& printInfo, const std::string& speed, const std::string& size,
                                      const std::string& actionType, const std::string& step, bool sendNow) {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [printInfo, speed, size, actionType, step, sendNow] {
        SendLauncherEvent(printInfo, speed, size, actionType, step, sendNow);
    });
}

// ApplySettings calls this with autostart "1" or "0", close "1" or "2", and each limit in KB/s, 0
// when that limit is off.
void LauncherData::ReportSettings(const std::string& ifAutostart, const std::string& closeSet, int installLimit,
                                  int preInstallLimit) {
    kit::ThreadManager::PostTask(kit::kThreadWorker, [ifAutostart, closeSet, installLimit, preInstallLimit] {
        SendStarterSettingEvent(ifAutostart, closeSet, installLimit, preInstallLimit);
    });
}
