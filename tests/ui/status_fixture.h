#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_status.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "tests/support/fault_server.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main_form.h"

namespace statustest {

// One loopback server for a launcher in the test process: the gate, the launcher's release (nothing new),
// the game's release and the telemetry endpoint, plain HTTP.
class LoopbackServers {
public:
    LoopbackServers();
    // The game release and its map; `slowFile` (when given) is sent at `bytesPerSecond`.
    void ServeGame(const std::string& version, const uitest::Release& files, const std::string& slowFile = "",
                   int64_t bytesPerSecond = 0);
    // The next gate reply comes only after the given time, so the check page stays up that long.
    void DelayNextGateReply(int millis);
    // The settings that send the launcher here.
    std::string SettingsJson() const;
    // Telemetry bodies received so far.
    std::vector<std::string> TelemetryBodies() const;
    // How many bodies hold both texts.
    int TelemetryCount(const std::string& first, const std::string& second) const;
    // Requests for a path (without its leading "/").
    int RequestCount(const std::string& path) const { return server_.RequestCount(path); }

private:
    test::FaultServer server_;
};

// A small game release: the stand-in game client and one data file of the given size.
uitest::Release SmallGameRelease(std::size_t dataBytes);

// The run status the main window reads, set as the worker would publish it (the worker must be settled).
void SetRunStatus(StateType stateType, int stateMode, bool paused = false);
// Waits until the launcher's own road at start has ended in the idle state, after which the worker
// publishes nothing new on its own for hours.
bool WaitUntilSettled();

kit::Label* LabelOf(const kit::Form& form, std::string_view name);
// The current asset page, and a control inside it.
int CurrentAssetPage(const MainForm& form);
kit::Control* AssetPageControl(const MainForm& form, int page, std::string_view name);
std::string AssetPageText(const MainForm& form, int page, std::string_view name);

// Posts a window message to the form and lets the UI run it.
void Deliver(MainForm& form, uint32_t message, uint64_t wParam, uint64_t lParam);

}  // namespace statustest
