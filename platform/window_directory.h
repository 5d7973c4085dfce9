#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The window directory: the stand-in for top-level window handles, window properties, finding a
// window by class and posting or sending window messages, also between processes.
//
// Every registered window is listed as a file in "<runtime folder>/windows/" with its class,
// process id, visibility, z-order stamp and properties; the owning process listens on a Unix
// socket there ("<pid>.sock"). Readers skip and delete the entries of processes that have ended.
// A window belongs to the thread that registered it (its owner thread).

// Unique across processes: the owner's pid in the high bits, a per-process counter in the low 20.
using WindowHandle = uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

// The first message number a program defines for itself (WM_USER); the launcher's and the engine's count from it.
inline constexpr uint64_t kWmUser = 0x0400;

// Requests that another process makes of a window; they arrive at the owner's handler as ordinary
// messages (wParam and lParam 0) and the owner applies them to its real window, then reports the
// new state with SetWindowVisible / MarkWindowRaised.
inline constexpr uint64_t kWindowRequestShow = 0x7FFF0001;     // show; restore when minimised
inline constexpr uint64_t kWindowRequestRestore = 0x7FFF0002;  // restore from minimised and show
inline constexpr uint64_t kWindowRequestRaise = 0x7FFF0003;    // to the front, then its last active popup
inline bool IsWindowRequest(uint64_t message) {
    return message >= kWindowRequestShow && message <= kWindowRequestRaise;
}

struct WindowMessage {
    WindowHandle window = kNoWindow;
    uint64_t message = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
    pid_t senderPid = 0;         // the sending process (SO_PEERCRED for other processes)
    bool expectsResult = false;  // true for a send, false for a post
};

// Runs the message; its result goes back to a sender that waits (ignored for posts). No result leaves the
// send unanswered: the sender sees the same failure as for a message that never ran.
using WindowHandler = std::function<std::optional<uint64_t>(const WindowMessage&)>;
// Hands a task to the owner's loop (e.g. the kit's "post to thread 0"). A task that is dropped
// without running makes a waiting send fail at once.
using TaskPoster = std::function<void(std::function<void()>)>;

struct WindowSpec {
    std::string className;
    bool visible = false;
    WindowHandler handler;
    // Where messages are handled. Set: every message from another process, and every message from
    // this process sent from another thread than the owner thread or posted, goes through it; a
    // send from the owner thread itself calls the handler directly. Empty: messages from other
    // processes run on the directory's receiver thread, and those from this process on the
    // sender's thread.
    TaskPoster poster;
};

struct WindowInfo {
    WindowHandle handle = kNoWindow;
    std::string className;
    pid_t pid = 0;
    bool visible = false;
    uint64_t zStamp = 0;  // larger is nearer the front
    std::map<std::string, uint64_t> properties;
};

// Lists a window of this process; it is put in front of all others. kNoWindow on failure (no
// runtime folder, socket path too long, no handler).
WindowHandle RegisterWindow(WindowSpec spec);
// Removes the window's entry; messages that arrive later are dropped. Own windows only.
void UnregisterWindow(WindowHandle window);

// Changes of this process's own windows (false for a window that is not one of them).
bool SetWindowVisible(WindowHandle window, bool visible);
bool MarkWindowRaised(WindowHandle window);
bool SetWindowProperty(WindowHandle window, const std::string& name, uint64_t value);
bool RemoveWindowProperty(WindowHandle window, const std::string& name);

// Readers over all live windows of all processes.
std::vector<WindowInfo> EnumerateWindows();  // z-order, front first
std::optional<WindowInfo> GetWindowInfo(WindowHandle window);
WindowHandle FindWindowByClass(const std::string& className);  // the first in z-order, or kNoWindow
std::optional<uint64_t> GetWindowProperty(WindowHandle window, const std::string& name);
bool IsWindowAlive(WindowHandle window);
bool IsWindowVisible(WindowHandle window);

// Queues a message for the window and returns at once; false when the window is gone or
// cannot be reached.
bool PostWindowMessage(WindowHandle window, uint64_t message, uint64_t wParam, uint64_t lParam);
// Delivers a message and waits for the handler's result; nullopt when the window is gone, cannot
// be reached, drops the message, or does not answer within the time-out.
std::optional<uint64_t> SendWindowMessage(WindowHandle window, uint64_t message, uint64_t wParam, uint64_t lParam,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Posts the requests above.
bool RequestShowWindow(WindowHandle window);
bool RequestRestoreWindow(WindowHandle window);
bool RequestRaiseWindow(WindowHandle window);

}  // namespace platform
