/*
 * Tests the named lock across processes and within one. A peer process started through PeerProcess
 * holds or probes a lock, and the tests check who can acquire it. They also check that a killed
 * holder frees the lock, that a probe holds nothing, and that names which could reach outside the
 * lock folder fail. Each test first builds an IsolatedPlatform, whose temp folder gives the ready
 * file's path.
 */
#include "platform/named_lock.h"

#include <gtest/gtest.h>

#include "tests/platform/platform_test_util.h"

namespace {

using platform::NamedLock;
using platform_test::IsolatedPlatform;
using platform_test::PeerProcess;

TEST(NamedLockTest, HeldByAnotherProcessUntilItIsKilled) {
    IsolatedPlatform isolated;
    std::string ready = isolated.temp / "ready";
    PeerProcess holder({"lock", "_VRN_LAUNCHER_", ready});
    ASSERT_TRUE(holder.started());
    // The peer writes "acquired" only after its Acquire succeeded, so waiting for that file puts
    // the two processes in order.
    ASSERT_EQ(platform_test::WaitForFile(ready), "acquired");

    NamedLock second;
    EXPECT_EQ(second.Acquire(platform::kLauncherInstanceName), NamedLock::Result::AlreadyExisted);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName));

    holder.Kill();  // SIGKILL: no clean-up runs in the holder
    EXPECT_FALSE(platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName));
    // The release here follows from the holder's death alone, since no clean-up ran in it.
    EXPECT_EQ(second.Acquire(platform::kLauncherInstanceName), NamedLock::Result::Acquired);
    EXPECT_TRUE(second.Held());
}

TEST(NamedLockTest, ProbeSeesHolderInOtherProcessAndHoldsNothing) {
    IsolatedPlatform isolated;
    NamedLock game;
    ASSERT_EQ(game.Acquire(platform::kGameInstanceName), NamedLock::Result::Acquired);
    PeerProcess probeWhileHeld({"probe", platform::kGameInstanceName});
    // The probe peer exits 0 when the lock is held elsewhere and 1 when it is free.
    EXPECT_EQ(probeWhileHeld.Wait(), 0);

    game.Release();
    PeerProcess probeWhenFree({"probe", platform::kGameInstanceName});
    EXPECT_EQ(probeWhenFree.Wait(), 1);
    // The probe itself left the lock free.
    EXPECT_EQ(game.Acquire(platform::kGameInstanceName), NamedLock::Result::Acquired);
}

TEST(NamedLockTest, SecondObjectInSameProcessSeesTheFirst) {
    IsolatedPlatform isolated;
    NamedLock first;
    ASSERT_EQ(first.Acquire("one"), NamedLock::Result::Acquired);
    EXPECT_EQ(first.Acquire("one"), NamedLock::Result::Acquired);  // holding it already
    NamedLock other;
    EXPECT_EQ(other.Acquire("one"), NamedLock::Result::AlreadyExisted);
    EXPECT_EQ(other.Acquire("two"), NamedLock::Result::Acquired);

    // A move hands the holding over: the moved-from object no longer holds the lock, and releasing
    // the new one lets a fresh object take "one".
    NamedLock moved = std::move(first);
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(first.Held());
    moved.Release();
    EXPECT_EQ(NamedLock().Acquire("one"), NamedLock::Result::Acquired);
}

TEST(NamedLockTest, NamesThatCouldLeaveTheLockFolderFail) {
    IsolatedPlatform isolated;
    // The empty name, dot names, slashes and a blank all fail, and none of them is reported as
    // held.
    for (const char* name : {"", ".", "..", "../x", "a/b", "with blank"}) {
        NamedLock lock;
        EXPECT_EQ(lock.Acquire(name), NamedLock::Result::Failed) << name;
        EXPECT_FALSE(platform::NamedLockHeldElsewhere(name)) << name;
    }
}

}  // namespace
