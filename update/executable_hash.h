#pragma once

#include <string>

#include "core/version_map.h"

// The launcher's own executable, hashed on a thread of its own while the road asks its servers: only the
// version check reads its entry, so the worker need not read tens of megabytes before the first request.
// One thread at a time: the UI thread as the launcher starts, before the worker runs; then the worker.
class ExecutableHash {
public:
    // Starts hashing the file, unless a hash of it was started and not taken yet: the launcher starts one
    // as it starts, ahead of its first road. A hash of another file still under way is waited for and
    // dropped.
    static void Start(const std::string& path);
    // Waits for the hash that was started and puts its entry under name into map; nothing when none was
    // started or the file could not be read.
    static void TakeInto(VersionMap& map, const std::string& name);
};
