#pragma once

#include <cstdint>
#include <string>

// The type of a state; also the tag of the downloads a state asks for.
enum StateType : int {
    StateTypeNone = -1,  // no current state: the run status only, never a state's own type
    StateTypeBase = 0,
    StateTypePrepare = 1,
    StateTypeRequestRemote = 2,
    StateTypeCheckVersion = 3,
    StateTypeDownloadFiles = 4,
    StateTypeApplyUpdate = 5,
    StateTypeEnterGame = 6,
    StateTypeException = 7,
    StateTypePreDownload = 8,
};

// Modes: the launcher's own files or the game's files. Readers test a mode as zero or non-zero.
inline constexpr int kModeLauncher = 0;
inline constexpr int kModeGame = 1;

// Base of the update states. LauncherData owns the current state and replaces it with ChangeState:
// the old state's OnExit gets the new one, the new one is current when its OnEnter runs (so a
// request's completion made inside OnEnter reaches it), and a state never destroys itself.
// Every operation runs on the worker thread.
class State {
public:
    explicit State(int mode = kModeLauncher) : mode(mode) {}
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    virtual StateType GetType() const { return StateTypeBase; }
    virtual void OnEnter(State* previous) = 0;
    virtual void OnUpdate() = 0;
    virtual void OnExit(State* next) = 0;
    virtual void OnFileDone(int /*code*/, const std::string& /*url*/, const std::string& /*error*/) {}
    virtual void OnRequestDone(int /*code*/, const std::string& /*url*/, const char* /*data*/, int /*size*/,
                               const std::string& /*error*/) {}
    virtual void OnProgress(double /*bytesPerSecond*/) {}
    // How long the state has nothing to do of its own, in milliseconds, when no task and no transfer
    // comes in between: 0 for a state that wants every tick.
    virtual uint32_t IdleMilliseconds() const { return 0; }

    int mode = kModeLauncher;
    int result = 0;      // 0 pending, > 0 done, < 0 failed
    std::string error;   // failure text
    std::string detail;  // failure detail (a URL, a reply body, file names)
};
