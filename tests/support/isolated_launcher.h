#pragma once

#include <filesystem>
#include <string>

namespace test {

// A loopback port nothing listens on: every request to it is refused at once.
inline constexpr const char* kClosedLocalUrl = "http://127.0.0.1:9/";

// The launcher's path variables (runtime, fonts, registry, autostart), all below root, set for this process
// and every program it starts, so nothing reaches the real home folder.
void IsolateLauncherPaths(const std::filesystem::path& root);
// The same, below one temporary folder made on first use and kept for the whole test process; each call sets
// the variables again.
const std::filesystem::path& IsolatedProcessFolder();
// Clears the variables again.
void ClearLauncherPaths();

// Writes "save/setting.json" below launcherDir: GateURLs at gateUrl, TrackURL at the closed port.
void WriteLocalSettings(const std::filesystem::path& launcherDir, const std::string& gateUrl = kClosedLocalUrl);

}  // namespace test
