#pragma once

// The launcher hides while the game runs. Once every game it watches is over (the process it started has
// ended and no process holds the game's instance lock), however the game ended and whatever it sent, the
// worker asks the main window to show itself again (MSG_SHOW_WINDOW, 0, 0), as after a normal close.

// Any thread, just before the launcher starts the game: a watch begins.
void BeginGameWatch();
// The start failed: the watch ends without showing anything.
void DropGameWatch();
// Called on the reaper thread once the started game's process has ended.
void EndGameWatchOnceTheGameIsOver();
// UI: the launcher hides for a game that already runs (another launcher may have started it).
void WatchTheRunningGame();
