/*
 * Claims the launcher's instance and folder locks. When the instance lock already exists, it finds
 * the running launcher's marked window and brings it forward.
 */
#include "app/single_instance.h"

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "platform/process.h"
#include "platform/window_directory.h"

bool ClaimSingleInstance(platform::NamedLock& lock) {
    // Any result other than AlreadyExisted, failures included, lets this process run.
    if (lock.Acquire(platform::kLauncherInstanceName) != platform::NamedLock::Result::AlreadyExisted) return true;
    HandOffToFirstInstance();
    return false;
}

bool ClaimLauncherFolder(platform::NamedLock& lock) {
    return lock.AcquireFolder(platform::ExecutableFolder()) != platform::NamedLock::Result::AlreadyExisted;
}

void HandOffToFirstInstance() {
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        auto mark = window.properties.find(kLauncherWindowProperty);
        // A window counts only when its property holds its own handle, so a window whose mark
        // names another handle is passed over.
        if (mark == window.properties.end() || mark->second != window.handle) continue;
        if (!window.visible) platform::PostWindowMessage(window.handle, MSG_SHOW_WINDOW, 0, 0);
        platform::RequestShowWindow(window.handle);
        platform::RequestRaiseWindow(window.handle);
        return;
    }
}
