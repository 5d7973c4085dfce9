#pragma once

#include <functional>
#include <memory>

#include "update/state.h"

// Replaces the pre-download job's maker (tests); without one the job is a PreDownloadState. Set once,
// before the worker runs.
void SetPreDownloadJobFactory(std::function<std::unique_ptr<State>(int mode)> factory);
