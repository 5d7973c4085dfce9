#pragma once

#include <string>

#include "core/state.h"

// The download manager's completions for update states: delivered to the current state when its
// type equals the tag, else dropped.
void StateFileDoneCallback(int tag, int code, const std::string& url, const std::string& message);
void StateRequestDoneCallback(int tag, int code, const std::string& url, const char* data, int size,
                              const std::string& error);
// The speed samples of update downloads: they reach the statistics only while DownloadFilesState is current
// and asked for them.
void StateProgressCallback(int tag, double bytesPerSecond);
