#pragma once

// The game client runs (another process holds its instance lock): its window is brought to the front and the
// launcher hides until the game is over. True when that happened; the caller then starts nothing.
bool BringRunningGameForward();
