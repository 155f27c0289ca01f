// CRNThreadLock: locks only on request, leaves only what it holds, also when a scope is left by an exception.
// ctest-labels: threaded
#include "RNSleep.h"
#include "RNSyncTestSupport.h"
#include "RNThreadLock.h"
#include "RNThreadSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(RNThreadLockTest, GuardWithoutSyncAnswersFalse)
{
    CRNThreadLock lock(nullptr);
    EXPECT_FALSE(lock.Lock());
    EXPECT_FALSE(lock.Unlock());
}

TEST(RNThreadLockTest, GuardLocksOnlyOnRequestAndLeavesOnlyWhatItHolds)
{
    CRNThreadSync sync;
    std::atomic<bool> bTaken(false);
    {
        CRNThreadLock unlocked(&sync);
        // Constructing the guard took nothing: another thread gets the sync.
        std::thread other = TakeInOtherThread(sync, bTaken);
        other.join();
        EXPECT_TRUE(bTaken.load());
        EXPECT_FALSE(unlocked.Unlock());
    }
    bTaken = false;
    ASSERT_TRUE(sync.Lock()); // an outer holder on this thread
    {
        CRNThreadLock inner(&sync);
        ASSERT_TRUE(inner.Lock());
        EXPECT_TRUE(inner.Unlock());
        // The destructor must not leave the lock once more: that would be the outer hold.
    }
    std::thread other = TakeInOtherThread(sync, bTaken);
    RNSleep(30);
    EXPECT_FALSE(bTaken.load()) << "the outer hold was released by the guard";
    sync.Unlock();
    other.join();
    EXPECT_TRUE(bTaken.load());
}

TEST(RNThreadLockTest, DestructorLeavesTheLockAlsoWhenAnExceptionLeavesTheScope)
{
    CRNThreadSync sync;
    try
    {
        CRNThreadLock lock(&sync);
        ASSERT_TRUE(lock.Lock());
        throw 1;
    }
    catch (int)
    {
    }
    std::atomic<bool> bTaken(false);
    std::thread other = TakeInOtherThread(sync, bTaken);
    other.join();
    EXPECT_TRUE(bTaken.load());
}
