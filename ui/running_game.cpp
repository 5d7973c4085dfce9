/*
 * Hands the front to an already running game client, hides the launcher to the tray and starts
 * watching the game.
 */
#include "ui/running_game.h"

#include "core/game_watch.h"
#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "platform/named_lock.h"

bool BringRunningGameForward() {
    LauncherData& data = LauncherData::Instance();
    if (!platform::NamedLockHeldElsewhere(platform::kGameInstanceName) || !data.ActivateGameWindow()) return false;
    data.SendToMainWindow(MSG_HIDE_TO_TRAY, 0, 0);
    WatchTheRunningGame();
    return true;
}
