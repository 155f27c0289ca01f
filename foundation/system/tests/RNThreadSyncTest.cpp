// CRNThreadSync: re-entry by its holder, exclusion of other threads.
// ctest-labels: threaded
#include "RNSleep.h"
#include "RNSyncTestSupport.h"
#include "RNThreadLock.h"
#include "RNThreadSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(RNThreadSyncTest, SyncIsReentrantAndExcludesOtherThreads)
{
    CRNThreadSync sync;
    EXPECT_TRUE(sync.Lock());
    EXPECT_TRUE(sync.Lock());
    std::atomic<bool> bTaken(false);
    std::thread other = TakeInOtherThread(sync, bTaken);
    // Each Lock needs its own Unlock: this one brings the holder from two entries to one, and the
    // other thread must still be kept out.
    EXPECT_TRUE(sync.Unlock());
    RNSleep(30);
    EXPECT_FALSE(bTaken.load()) << "one of two entries still held";
    EXPECT_TRUE(sync.Unlock());
    other.join();
    EXPECT_TRUE(bTaken.load());
}

TEST(RNThreadSyncTest, GuardedCounterCountsEveryIncrement)
{
    CRNThreadSync sync;
    // A plain long on purpose: without exclusion the three threads could overwrite each other's
    // increments and end below 3 * 20000 = 60000.
    long nCounter = 0;
    auto work = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            // The guard's destructor leaves the sync at the end of each round, so the threads can
            // alternate.
            CRNThreadLock lock(&sync);
            if (lock.Lock())
            {
                ++nCounter;
            }
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(60000, nCounter);
}
