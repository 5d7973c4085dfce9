/*
 * Delivers download completions to the launcher's current state only when its type equals the tag
 * the request carried. A result that arrives after its state was left is therefore dropped.
 */
#include "update/state_download_callbacks.h"

#include "core/launcher_data.h"
#include "download/download_manager.h"

void StateFileDoneCallback(int tag, int code, const std::string& url, const std::string& message) {
    // The current state is looked up at each call, and a null one drops the result.
    State* state = LauncherData::Instance().currentState.get();
    if (state != nullptr && state->GetType() == tag) state->OnFileDone(code, url, message);
}

void StateRequestDoneCallback(int tag, int code, const std::string& url, const char* data, int size,
                              const std::string& error) {
    State* state = LauncherData::Instance().currentState.get();
    if (state != nullptr && state->GetType() == tag) state->OnRequestDone(code, url, data, size, error);
}

void StateProgressCallback(int tag, double bytesPerSecond) {
    State* state = LauncherData::Instance().currentState.get();
    if (state == nullptr || state->GetType() != tag || tag != StateTypeDownloadFiles) return;
    DownloadManager::Instance().AddSpeedSample(bytesPerSecond);
}
