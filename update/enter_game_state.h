#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/window_directory.h"

// Where every update road ends and the launcher rests. On entry it offers the launcher restart for a
// pending launcher update, or starts the game when the run was asked to; then, as the idle state, it has
// the web content refreshed, sends the queued telemetry, runs the launcher's own road again now and then,
// and polls for a newer game version and a pre-download.
class EnterGameState : public State {
public:
    enum PollStep { PollIdle = 0, PollGate = 1, PollGameMap = 2, PollPreDownloadMap = 3 };

    EnterGameState();

    StateType GetType() const override { return StateTypeEnterGame; }
    void OnEnter(State* previous) override;
    void OnUpdate() override;
    void OnExit(State* /*next*/) override {}
    void OnRequestDone(int code, const std::string& url, const char* data, int size, const std::string& error) override;
    void OnProgress(double /*bytesPerSecond*/) override {}
    // Until the next refresh, recheck or poll; 0 while a poll or queued telemetry is under way.
    uint32_t IdleMilliseconds() const override;

    void OnGameMapReply(const std::string& reply);
    void OnPreDownloadMapReply(const std::string& reply);

    uint32_t refreshInterval = 0;
    uint32_t recheckInterval = 0;
    uint32_t pollInterval = 0;
    PollStep pollStep = PollIdle;
    std::vector<std::string> gameCdnUrls;
    std::vector<std::string> preDownloadCdnUrls;

private:
    bool OfferLauncherRestart();
    void StartGame();
};

// The launcher-update box's answers (UI thread): a restart for a result other than 0; the forced one
// restarts whatever the result.
void OnLauncherUpdateClosed(int result);
void OnForcedLauncherUpdateClosed(int result);

// How the UI closes its main window for the restart (CloseWithResult 0); false when no window of the
// kit has that handle. Set by the UI; without one the restart waits for the launcher's exit.
void SetMainWindowCloser(std::function<bool(platform::WindowHandle)> closer);
