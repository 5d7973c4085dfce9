#pragma once

#include <cstdint>

#include "platform/window_directory.h"

// The launcher's window messages (WM_USER + n), handled by the main window. From 1501 on they are the game
// client's: the client sends its window (1501) and its queries (1502, 1504, 1506) to the main window, and the
// launcher sends the answers (1503, 1505, 1507) to the client's window, 1503 also unasked when a pre-download
// is interrupted, starts or finishes. The download engine's own three (1104 to 1106) are in
// download/engine_messages.h.
inline constexpr uint32_t MSG_TRAY_NOTIFY = platform::kWmUser + 1001;
inline constexpr uint32_t MSG_SHOW_WINDOW = platform::kWmUser + 1002;
inline constexpr uint32_t MSG_HIDE_TO_TRAY = platform::kWmUser + 1003;
inline constexpr uint32_t MSG_EXIT = platform::kWmUser + 1004;
inline constexpr uint32_t MSG_POPUP_DONE = platform::kWmUser + 1101;
inline constexpr uint32_t MSG_REFRESH_TEXTS = platform::kWmUser + 1102;
inline constexpr uint32_t MSG_CHECK_PROGRESS = platform::kWmUser + 1103;
inline constexpr uint32_t MSG_LINKS_READY = platform::kWmUser + 1201;
inline constexpr uint32_t MSG_CONTENT_READY = platform::kWmUser + 1202;
inline constexpr uint32_t MSG_STATE_CHANGED = platform::kWmUser + 1301;
inline constexpr uint32_t MSG_PREDLC_PAGE = platform::kWmUser + 1302;
inline constexpr uint32_t MSG_PREDLC_TICK = platform::kWmUser + 1401;
inline constexpr uint32_t MSG_GAME_WINDOW = platform::kWmUser + 1501;
inline constexpr uint32_t MSG_GAME_QUERY_PREDLC = platform::kWmUser + 1502;
inline constexpr uint32_t MSG_PREDLC_STATUS = platform::kWmUser + 1503;
inline constexpr uint32_t MSG_GAME_QUERY_PROGRESS = platform::kWmUser + 1504;
inline constexpr uint32_t MSG_PREDLC_PROGRESS = platform::kWmUser + 1505;
inline constexpr uint32_t MSG_GAME_QUERY_SPEED = platform::kWmUser + 1506;
inline constexpr uint32_t MSG_PREDLC_SPEED = platform::kWmUser + 1507;

// The wParam of MSG_PREDLC_PAGE: the page of tab_predlc to show; any other value keeps the current page.
enum PreDlcPage : int {
    PreDlcPageUnchanged = -1,
    PreDlcPageNone = 0,
    PreDlcPageBefore = 1,
    PreDlcPageDownload = 2,
    PreDlcPageFinish = 3,
};
// The lParam of MSG_PREDLC_PAGE, handed to the current page's Refresh.
enum PreDlcPhase : int { PreDlcPhasePaused = -1, PreDlcPhaseChecking = 0, PreDlcPhaseDownloading = 1 };
// The lParam of MSG_PREDLC_STATUS to the game client.
enum PreDlcStatus : int {
    PreDlcStatusNone = 0,
    PreDlcStatusBefore = 1,
    PreDlcStatusPaused = 2,
    PreDlcStatusDownloading = 3,
    PreDlcStatusFinished = 4,
};
