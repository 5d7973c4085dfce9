#pragma once

#include <functional>
#include <memory>

#include "core/state.h"

// Installs the update run's first state and the pre-download job into the launcher's data; the worker calls it
// before its first tick. A job maker set before stays.
void InstallRoadStates();
// Replaces the pre-download job's maker (tests); null restores the PreDownloadState. Set before the worker
// runs.
void SetPreDownloadJobFactory(std::function<std::unique_ptr<State>(int mode)> factory);
