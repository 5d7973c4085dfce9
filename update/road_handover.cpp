/*
 * Routes each hand-over from the update road through the installed RoadHandOver entries, and falls
 * back to the launcher's own states and services when an entry is empty. The entries live in one
 * function-local static. SetRoadHandOver replaces them whole, and every maker below reads them
 * through CurrentHandOver, so a replacement has to happen before the road runs.
 */
#include "update/road_handover.h"

#include <utility>

#include "core/launcher_data.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"

namespace {

// A function-local static, so the entries exist on first use whatever the order of static
// initialisation.
RoadHandOver& InstalledHandOver() {
    static RoadHandOver handOver;
    return handOver;
}

}  // namespace

HandOverState::HandOverState(StateType type, const Road& road, std::string error, std::string detail)
    : State(road.mode), type_(type) {
    this->error = std::move(error);
    this->detail = std::move(detail);
}

void SetRoadHandOver(RoadHandOver handOver) { InstalledHandOver() = std::move(handOver); }

const RoadHandOver& CurrentHandOver() { return InstalledHandOver(); }

std::unique_ptr<State> CreateEnterGameState() {
    if (CurrentHandOver().enterGame) return CurrentHandOver().enterGame();
    return std::make_unique<EnterGameState>();
}

std::unique_ptr<State> CreateExceptionState(const std::string& error, const std::string& detail) {
    if (CurrentHandOver().exception) return CurrentHandOver().exception(error, detail);
    return std::make_unique<ExceptionState>(error, detail);
}

void ReloadResourcesThen(std::function<void()> then) {
    if (CurrentHandOver().reloadResources) {
        CurrentHandOver().reloadResources(std::move(then));
        return;
    }
    LauncherData::Instance().LoadResources(std::move(then));
}

void ShowPreDownloadUnfinishedNotice(std::function<void()> onClosed) {
    if (CurrentHandOver().showPreDownloadUnfinished) {
        CurrentHandOver().showPreDownloadUnfinished(std::move(onClosed));
        return;
    }
    // Without a window, and the button index is ignored, so onClosed runs whichever button closes
    // the notice.
    LauncherData::Instance().ShowMsgBox(platform::kNoWindow, "STRING_ERROR_NOTICE", "STRING_ERROR_DLC_CLOSE", "",
                                        "STRING_CONFIRM", [onClosed = std::move(onClosed)](int) { onClosed(); });
}

void EnterGameAfterReload() { LauncherData::Instance().ChangeState(CreateEnterGameState()); }

bool EnterGameOnceResourcesLoaded() {
    LauncherData& data = LauncherData::Instance();
    const int changed = data.Snapshot().resourcesChanged;
    // Example: resourcesChanged 0 makes the idle state current at once and returns false; any
    // other value starts the reload, which enters the game afterwards, and returns true.
    if (changed == 0) {
        EnterGameAfterReload();
        return false;
    }
    ReloadResourcesThen(EnterGameAfterReload);
    return true;
}
