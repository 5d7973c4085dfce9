#pragma once

#include <string>

#include "core/version_map.h"

// Writes a fetched map's text as the road's tmp map. False when it is not on disk whole; error and detail then
// say which file could not be written, as a failed fetch names its address.
[[nodiscard]] bool WriteTmpMap(const std::string& path, const std::string& text, std::string& error,
                               std::string& detail);

// Promotes the tmp map over the local map only when it holds the remote map of this run: a tmp map left by an
// earlier, unfinished update names files the folder does not hold.
[[nodiscard]] bool PromoteTmpMapOfRun(const std::string& tmpMap, const std::string& map, const VersionMap& remote);
