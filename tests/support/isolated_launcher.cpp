/*
 * Points the launcher's per-user path variables at folders below one root through setenv, so
 * programs started afterwards inherit them. It also writes a settings file that sends the
 * launcher's gate and track requests to chosen addresses. IsolatedProcessFolder keeps one
 * temporary root for the life of the process.
 */
#include "tests/support/isolated_launcher.h"

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace test {

namespace {

// The variables ClearLauncherPaths unsets; they must match the ones IsolateLauncherPaths sets.
constexpr const char* kPathVariables[] = {"LAUNCHER_RUNTIME_DIR", "LAUNCHER_REGISTRY_FILE", "LAUNCHER_FONTS_DIR",
                                          "LAUNCHER_AUTOSTART_DIR"};

}  // namespace

void IsolateLauncherPaths(const std::filesystem::path& root) {
    setenv("LAUNCHER_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("LAUNCHER_REGISTRY_FILE", (root / "state" / "registry.txt").c_str(), 1);
    setenv("LAUNCHER_FONTS_DIR", (root / "fonts").c_str(), 1);
    setenv("LAUNCHER_AUTOSTART_DIR", (root / "autostart").c_str(), 1);
}

const std::filesystem::path& IsolatedProcessFolder() {
    // Constructed on the first call and kept until the process exits.
    static const TempDir folder;
    // Set again at every call: a case of the same process may have isolated the paths elsewhere meanwhile.
    IsolateLauncherPaths(folder.Path());
    return folder.Path();
}

void ClearLauncherPaths() {
    for (const char* name : kPathVariables) unsetenv(name);
}

void WriteLocalSettings(const std::filesystem::path& launcherDir, const std::string& gateUrl) {
    const std::string text =
        std::string("{\"GateURLs\" : [\"") + gateUrl + "\"], \"TrackURL\" : \"" + kClosedLocalUrl + "track\"}";
    const std::filesystem::path file = launcherDir / "save" / "setting.json";
    std::filesystem::create_directories(file.parent_path());
    // trunc replaces any settings written earlier.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace test
