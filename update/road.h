#pragma once

#include <memory>
#include <string>

#include "core/state.h"

// What tells one update road from the other, as plain values.
struct RoadTraits {
    int mode;  // the number State::mode publishes
    // Keys of LauncherData::versionMaps.
    const char* localKey;
    const char* remoteKey;
    const char* updateKey;
    // The local map's name, which is also the remote map's name on the file servers, and the tmp map's name.
    const char* mapName;
    const char* tmpMapName;
    // Versions are accepted as the launcher's map spells them (HoldsAcceptedVersion).
    bool launcherMapVersions;
    // The version check compares the running launcher's executable, hashed while the road's first state waits.
    bool checksExecutable;
    // A "launcher.exe" the road's map lists is fetched; the game road never applies one, and fetching it would
    // overwrite the launcher's own pending one.
    bool fetchesLauncherExe;
    // Files of the same version that a pre-download already holds are taken instead of downloaded.
    bool usesPreDownload;
    // The fetched remote map's version is the remote game version the UI offers.
    bool setsRemoteGameVersion;
    // Applied names are recorded in "apply_list.txt", so that an interrupted apply is not repeated.
    bool recordsAppliedFiles;
    // The road's files hold the skin archive, dropped when the remote map no longer lists it.
    bool carriesSkinArchive;
};

// One of the two update roads: the launcher's own files or the game's. The states of a road ask it for what
// differs between the two, so none of them tests which road it is on. Only the two roads below exist, and
// only as const references.
class Road : public RoadTraits {
public:
    static const Road& Launcher();
    static const Road& Game();
    // The road of a mode number as core and the run status count it (zero or non-zero).
    static const Road& OfMode(int mode);

    virtual ~Road() = default;
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // The folder the road's files and maps live in: the launcher's folder, or the game folder (empty
    // without one).
    virtual std::string BaseFolder() const = 0;
    // The state that follows a failed state of this road, made from its error and detail.
    virtual std::unique_ptr<State> AfterFailure(const State& failed) const = 0;
    // Reads the road's local version back from its map file once the map changed.
    virtual void ReloadLocalVersion() const = 0;
    // The road's first state, and the launcher's own state that puts the road's downloads into place.
    virtual std::unique_ptr<State> MakePrepare() const = 0;
    virtual std::unique_ptr<State> MakeApply() const = 0;

    // The local map and the tmp map in the base folder; empty without one.
    std::string MapPath() const;
    std::string TmpMapPath() const;

protected:
    explicit Road(const RoadTraits& traits) : RoadTraits(traits) {}

private:
    std::string InBaseFolder(const char* name) const;
};
