#pragma once

#include <string>

#include "core/version_map.h"

// The launcher's own executable, hashed on a thread of its own while the road asks its servers: only the
// version check reads its entry, so the worker need not read tens of megabytes before the first request.
// Worker thread only.
class ExecutableHash {
public:
    // Starts hashing the file; an earlier hash still under way is waited for and dropped.
    static void Start(const std::string& path);
    // Waits for the hash that was started and puts its entry under name into map; nothing when none was
    // started or the file could not be read.
    static void TakeInto(VersionMap& map, const std::string& name);
};
