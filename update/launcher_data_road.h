#pragma once

#include <functional>
#include <memory>

#include "update/state.h"

// The pre-download job's maker (a PreDownloadState of the mode); until one is set, starting the job does
// nothing. Set once, before the worker runs.
void SetPreDownloadJobFactory(std::function<std::unique_ptr<State>(int mode)> factory);
