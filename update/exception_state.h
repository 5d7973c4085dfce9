#pragma once

#include <string>

#include "core/state.h"

// The end of a failed game road: reports the failing state's error and detail as a telemetry event and asks
// the player to retry or cancel. Cancel leaves it current (the UI shows the idle game button); retry starts
// the game road again with the game to be started at its end.
class ExceptionState : public State {
public:
    ExceptionState(std::string error, std::string detail);

    StateType GetType() const override { return StateTypeException; }
    void OnEnter(State* previous) override;
    void OnUpdate() override {}
    void OnExit(State* /*next*/) override {}

    std::string errorText;   // the failing state's error
    std::string detailText;  // its detail: a URL, a reply body, or failed file names each after a blank
};

// UI thread: the error box's answer; anything but 0 (the retry button) starts the game road again.
void OnUpdateErrorClosed(int result);

// The text of the box and the report: the language text, ":", the error and, with a detail, "(" detail ")".
std::string ComposeExceptionMessage(const std::string& languageText, const std::string& error,
                                    const std::string& detail);

// The same text for telemetry and the box: a detail that is a whole server reply is cut to its first 128 bytes
// (whole UTF-8 characters).
std::string ComposeExceptionReport(const std::string& languageText, const std::string& error,
                                   const std::string& detail);
