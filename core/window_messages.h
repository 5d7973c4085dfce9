#pragma once

#include <cstdint>

// The launcher's window messages (WM_USER + n), handled by the main window; the last three go from the
// launcher to the game client's window. The download engine's own three (1104 to 1106) are in
// download/engine_messages.h.
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t MSG_TRAY_NOTIFY = kWmUser + 1001;
inline constexpr uint32_t MSG_SHOW_WINDOW = kWmUser + 1002;
inline constexpr uint32_t MSG_HIDE_TO_TRAY = kWmUser + 1003;
inline constexpr uint32_t MSG_EXIT = kWmUser + 1004;
inline constexpr uint32_t MSG_POPUP_DONE = kWmUser + 1101;
inline constexpr uint32_t MSG_REFRESH_TEXTS = kWmUser + 1102;
inline constexpr uint32_t MSG_CHECK_PROGRESS = kWmUser + 1103;
inline constexpr uint32_t MSG_LINKS_READY = kWmUser + 1201;
inline constexpr uint32_t MSG_CONTENT_READY = kWmUser + 1202;
inline constexpr uint32_t MSG_STATE_CHANGED = kWmUser + 1301;
inline constexpr uint32_t MSG_PREDLC_PAGE = kWmUser + 1302;
inline constexpr uint32_t MSG_PREDLC_TICK = kWmUser + 1401;
inline constexpr uint32_t MSG_GAME_WINDOW = kWmUser + 1501;
inline constexpr uint32_t MSG_GAME_QUERY_PREDLC = kWmUser + 1502;
inline constexpr uint32_t MSG_PREDLC_STATUS = kWmUser + 1503;
inline constexpr uint32_t MSG_GAME_QUERY_PROGRESS = kWmUser + 1504;
inline constexpr uint32_t MSG_PREDLC_PROGRESS = kWmUser + 1505;
inline constexpr uint32_t MSG_GAME_QUERY_SPEED = kWmUser + 1506;
inline constexpr uint32_t MSG_PREDLC_SPEED = kWmUser + 1507;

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
