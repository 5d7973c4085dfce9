#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test {

// Relative name and bytes of each file of a release.
using MapFiles = std::vector<std::pair<std::string, std::string>>;

// The flat version map of a release, as the file servers serve it and the launcher keeps it: each file's MD5
// and size under its relative name, and the version.
std::string VersionMapText(const std::string& version, const MapFiles& files);

// The same for any other list of (name, bytes): a map, or records of the two.
template <class Files>
std::string VersionMapText(const std::string& version, const Files& files) {
    MapFiles pairs;
    for (const auto& [name, bytes] : files) pairs.emplace_back(name, bytes);
    return VersionMapText(version, pairs);
}

}  // namespace test
