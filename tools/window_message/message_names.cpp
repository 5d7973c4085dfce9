/*
 * Gives the constant's name and a description of each window message in a fixed table. The numbers
 * come from core/window_messages.h and download/engine_messages.h. Each description says how the
 * message's wParam and lParam are read. MeaningOf finds a number's row by a scan and returns an
 * empty MessageMeaning when no row matches.
 */
#include "tools/window_message/message_names.h"

#include <array>

#include "core/window_messages.h"
#include "download/engine_messages.h"

namespace {

// One row: the message number, its constant's name as text, and what the message means, with how
// its parameters are read.
struct Row {
    uint32_t message;
    const char* name;
    const char* does;
};

// The rows are in no lookup order. MeaningOf scans from the top, so if two constants ever shared a
// number, the first row would win.
constexpr std::array kRows = {
    Row{MSG_TRAY_NOTIFY, "MSG_TRAY_NOTIFY", "a mouse event on the tray icon (lParam the mouse message)"},
    Row{MSG_SHOW_WINDOW, "MSG_SHOW_WINDOW",
        "show and raise the main window; wParam 1 also starts the game road once the launcher is idle, "
        "lParam 1 then starts the game at its end"},
    Row{MSG_HIDE_TO_TRAY, "MSG_HIDE_TO_TRAY", "hide the main window to the tray (minimised without a tray)"},
    Row{MSG_EXIT, "MSG_EXIT", "close the main window, which ends the launcher"},
    Row{MSG_POPUP_DONE, "MSG_POPUP_DONE", "remove the hover hint whose id is wParam"},
    Row{MSG_REFRESH_TEXTS, "MSG_REFRESH_TEXTS", "show the titles, the game button and the version anew"},
    Row{MSG_CHECK_PROGRESS, "MSG_CHECK_PROGRESS",
        "the file check's progress: wParam the files checked (low 16 bits) and in all (high bits), lParam percent"},
    Row{MSG_DOWNLOAD_SPEED, "MSG_DOWNLOAD_SPEED", "the download's remaining seconds (wParam) and bytes per second"},
    Row{MSG_DOWNLOAD_PROGRESS, "MSG_DOWNLOAD_PROGRESS", "the download's total bytes (wParam) and bytes done"},
    Row{MSG_DOWNLOAD_PAUSED, "MSG_DOWNLOAD_PAUSED", "the download paused (lParam 1) or running again (0)"},
    Row{MSG_LINKS_READY, "MSG_LINKS_READY", "build the community links anew"},
    Row{MSG_CONTENT_READY, "MSG_CONTENT_READY", "load the carousel, the news and the web page anew"},
    Row{MSG_STATE_CHANGED, "MSG_STATE_CHANGED", "show the game button anew (a newer game version may be offered)"},
    Row{MSG_PREDLC_PAGE, "MSG_PREDLC_PAGE",
        "show the pre-download page wParam (0 none, 1 offer, 2 download, 3 finished) in phase lParam"},
    Row{MSG_PREDLC_TICK, "MSG_PREDLC_TICK", "the half-second tick of the pre-download page"},
    Row{MSG_GAME_WINDOW, "MSG_GAME_WINDOW", "the game client tells the launcher its window (lParam)"},
    Row{MSG_GAME_QUERY_PREDLC, "MSG_GAME_QUERY_PREDLC", "the game client asks for the pre-download's status"},
    Row{MSG_PREDLC_STATUS, "MSG_PREDLC_STATUS",
        "the launcher tells the game client the pre-download's status (lParam 0 none, 1 offered, 2 paused, "
        "3 downloading, 4 finished)"},
    Row{MSG_GAME_QUERY_PROGRESS, "MSG_GAME_QUERY_PROGRESS", "the game client asks for the pre-download's bytes"},
    Row{MSG_PREDLC_PROGRESS, "MSG_PREDLC_PROGRESS",
        "the launcher tells the game client the pre-download's total bytes (wParam) and bytes done"},
    Row{MSG_GAME_QUERY_SPEED, "MSG_GAME_QUERY_SPEED", "the game client asks for the pre-download's time and speed"},
    Row{MSG_PREDLC_SPEED, "MSG_PREDLC_SPEED",
        "the launcher tells the game client the pre-download's remaining seconds (wParam) and bytes per second"},
};

}  // namespace

// The scan compares the 64-bit message with each 32-bit row number, so a value that needs more
// than 32 bits never matches.
MessageMeaning MeaningOf(uint64_t message) {
    for (const Row& row : kRows) {
        if (row.message == message) return {row.name, row.does};
    }
    // An unknown message gives a value-initialised MessageMeaning.
    return {};
}
