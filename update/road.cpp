/*
 * Defines the two update roads, launcher and game, as fixed settings plus the behaviours that
 * differ: the base folder, what follows a failure, how the local version reloads and which prepare
 * and apply states start. Each road is one function-local static, built on first use and handed
 * out by reference, so states can hold a reference to it for their whole life. OfMode picks a road
 * from a mode number. Map paths resolve inside the road's base folder.
 */
#include "update/road.h"

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "update/apply_update_state.h"
#include "update/prepare_state.h"
#include "update/road_handover.h"
#include "util/paths.h"

namespace {

class LauncherRoad final : public Road {
public:
    LauncherRoad()
        : Road({.mode = kModeLauncher,
                .localKey = kLocalLauncherVersion,
                .remoteKey = kRemoteLauncherVersion,
                .updateKey = kUpdateLauncherVersion,
                .mapName = "launcher_version_map.txt",
                .tmpMapName = "tmp_launcher_version_map.txt",
                .launcherMapVersions = true,
                .checksExecutable = true,
                .fetchesLauncherExe = true,
                .usesPreDownload = false,
                .setsRemoteGameVersion = false,
                .recordsAppliedFiles = false,
                .carriesSkinArchive = true}) {}

    // The launcher's maps sit in the launcher's own folder.
    std::string BaseFolder() const override { return GetBaseDir(); }
    // The launcher's road fails without a word: it goes idle.
    std::unique_ptr<State> AfterFailure(const State& /*failed*/) const override { return CreateEnterGameState(); }
    void ReloadLocalVersion() const override { LauncherData::Instance().LoadLauncherVersion(); }
    std::unique_ptr<State> MakePrepare() const override { return std::make_unique<PrepareLauncherState>(); }
    std::unique_ptr<State> MakeApply() const override { return std::make_unique<ApplyLauncherFilesState>(); }
};

class GameRoad final : public Road {
public:
    GameRoad()
        : Road({.mode = kModeGame,
                .localKey = kLocalGameVersion,
                .remoteKey = kRemoteGameVersion,
                .updateKey = kUpdateGameVersion,
                .mapName = "version_map.txt",
                .tmpMapName = "tmp_version_map.txt",
                .launcherMapVersions = false,
                .checksExecutable = false,
                .fetchesLauncherExe = false,
                .usesPreDownload = true,
                .setsRemoteGameVersion = true,
                .recordsAppliedFiles = true,
                .carriesSkinArchive = false}) {}

    // This is empty while no game folder is known, which makes MapPath and TmpMapPath empty too.
    std::string BaseFolder() const override { return LauncherData::Instance().GameFolder(); }
    // The failed state's error and detail, such as "Invalid DlcAddr" with the reply body, are
    // shown by the exception state.
    std::unique_ptr<State> AfterFailure(const State& failed) const override {
        return CreateExceptionState(failed.error, failed.detail);
    }
    void ReloadLocalVersion() const override { LauncherData::Instance().LoadGameVersion(); }
    std::unique_ptr<State> MakePrepare() const override { return std::make_unique<PrepareGameState>(); }
    std::unique_ptr<State> MakeApply() const override { return std::make_unique<ApplyGameFilesState>(); }
};

}  // namespace

const Road& Road::Launcher() {
    // Built once on the first call and kept until the program exits; C++11 makes that first
    // construction thread-safe.
    static const LauncherRoad road;
    return road;
}

const Road& Road::Game() {
    static const GameRoad road;
    return road;
}

// Zero selects the launcher road, and any other value selects the game road.
const Road& Road::OfMode(int mode) { return mode != 0 ? Game() : Launcher(); }

std::string Road::MapPath() const { return InBaseFolder(mapName); }

std::string Road::TmpMapPath() const { return InBaseFolder(tmpMapName); }

// Without a game folder there is no map; never look for one at the file system's root.
std::string Road::InBaseFolder(const char* name) const {
    const std::string folder = BaseFolder();
    // An empty folder gives an empty path, which the gate reply and RequestRemoteState treat as
    // having no tmp map to write.
    return folder.empty() ? std::string() : JoinPath(folder, name);
}
