#pragma once

#include <sys/types.h>

#include <string>

#include "platform/window_directory.h"

// The game client is another program; only a process that runs as this user from "<game folder>/VOSK.exe"
// counts as it, so nothing else can pose as the game to the launcher or receive the launcher's reports.

inline constexpr const char* kGameExeName = "VOSK.exe";
inline constexpr const char* kGameWindowClass = "UnityWndClass";

// What starting the game client came to: started, or why not ("Start Failed:" the system's reason, then the
// program's path in parentheses).
struct GameStart {
    bool started = false;
    std::string failure;
    explicit operator bool() const { return started; }
};

// The process runs as this user and its executable (the canonical /proc/<pid>/exe) is gameFolder's VOSK.exe.
bool IsGameClientProcess(pid_t pid, const std::string& gameFolder);

// The window is alive and belongs to a game client process of that folder.
bool IsGameClientWindow(platform::WindowHandle window, const std::string& gameFolder);

// The game client's window to message: `stored` when it passes the test, else the first window of class
// "UnityWndClass" that passes it; kNoWindow when there is none.
platform::WindowHandle FindGameClientWindow(platform::WindowHandle stored, const std::string& gameFolder);
