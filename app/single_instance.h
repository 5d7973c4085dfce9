#pragma once

#include "platform/named_lock.h"

// Takes the launcher's single-instance lock. True for the first instance (the lock then stays held by
// `lock` until the process ends; also when the lock could not be made for another reason). False
// when another launcher runs: its main window has then been handed the focus.
bool ClaimSingleInstance(platform::NamedLock& lock);

// Takes the lock on the launcher's folder, which every launcher of that folder holds for its whole run and a second
// stage while it applies: a launcher of another session, whose single-instance lock is another, meets it. True when
// this launcher may run (also when the lock could not be made for another reason); `lock` then holds it.
bool ClaimLauncherFolder(platform::NamedLock& lock);

// Finds the first window, front to back, whose "_VRN_LAUNCHER_" property holds its own handle; posts
// it MSG_SHOW_WINDOW (0, 0) when it is hidden, then has it shown and raised. Nothing when none is
// listed.
void HandOffToFirstInstance();
