#pragma once

#include <string>

namespace platform {

// A machine-wide named object held by one live process at a time: a lock file
// "<runtime folder>/locks/<name>.lock" held with flock. The lock is freed when the holding process
// ends in any way (also SIGKILL), so a stale file never blocks anyone.
// Names may hold letters, digits, "_", "-" and "."; any other name fails.
class NamedLock {
public:
    enum class Result {
        Acquired,        // this object now holds the lock
        AlreadyExisted,  // another live holder (another process, or another object in this process)
        Failed,          // the lock file could not be made or locked for another reason
    };

    NamedLock() = default;
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    NamedLock(NamedLock&& other) noexcept;
    NamedLock& operator=(NamedLock&& other) noexcept;

    // Takes the lock without waiting. Calling it while holding the lock gives Acquired again.
    Result Acquire(const std::string& name);
    // Takes a lock on the folder itself in the same way: every process that uses the folder meets it, whatever
    // runtime folder its session gives it.
    Result AcquireFolder(const std::string& folder);
    // Frees the lock (also done by the destructor and by process exit).
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    // Locks an opened descriptor, which is closed unless it now holds the lock; -1 fails.
    Result LockOpened(int fd);

    int fd_ = -1;
};

// The create-and-close probe: true when another live holder has the named lock at this moment
// ("the named object already existed"); false when nobody holds it or it cannot be
// checked. Holds nothing afterwards.
bool NamedLockHeldElsewhere(const std::string& name);

// The names the launcher uses.
inline constexpr const char* kLauncherInstanceName = "_VRN_LAUNCHER_";
inline constexpr const char* kGameInstanceName = "_Vosk_Instance_";

}  // namespace platform
