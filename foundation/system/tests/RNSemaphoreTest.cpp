// CRNSemaphore: creation once, argument limits, the maximum count, polls and time-outs.
// ctest-labels: threaded
#include "RNSemaphore.h"
#include "RNStopWatch.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Wait(-1) would block for ever on a created semaphore with no count. Here it has to return -1 at
// once, or the test hangs.
TEST(RNSemaphoreTest, RefusesEverythingBeforeCreate)
{
    CRNSemaphore semaphore;
    EXPECT_FALSE(semaphore.IsCreated());
    EXPECT_EQ(-1, semaphore.Wait(0));
    EXPECT_EQ(-1, semaphore.Wait(-1));
    EXPECT_EQ(-1, semaphore.Release());
    EXPECT_EQ(0, semaphore.GetCount());
}

TEST(RNSemaphoreTest, RefusesCountsOutsideTheSystemLimits)
{
    struct Case
    {
        RN_LONG nMaximum;
        RN_LONG nInitial;
    };
    // The maximum must be at least 1 and the initial count must lie between 0 and the maximum. The
    // first two pairs break the first rule, {1, -1} and {2, 3} the second.
    for (Case c : {Case{0, 0}, Case{-1, 0}, Case{1, -1}, Case{2, 3}})
    {
        CRNSemaphore semaphore;
        EXPECT_FALSE(semaphore.Create(c.nMaximum, c.nInitial)) << c.nMaximum << "/" << c.nInitial;
        EXPECT_FALSE(semaphore.IsCreated());
    }
}

TEST(RNSemaphoreTest, SecondCreateKeepsTheFirstSemaphore)
{
    CRNSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(1, 1));
    // With these values in force the count would be 0 and the Release below would succeed, so the
    // checks that follow can tell the two semaphores apart.
    EXPECT_FALSE(semaphore.Create(5, 0));
    EXPECT_EQ(1, semaphore.GetCount());
    // Still the first one: maximum 1, one count available.
    EXPECT_EQ(-1, semaphore.Release());
    EXPECT_EQ(0, semaphore.Wait(0));
    EXPECT_EQ(1, semaphore.Wait(0));
}

TEST(RNSemaphoreTest, ReleasePastTheMaximumFailsAndKeepsTheCount)
{
    CRNSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(3, 1));
    EXPECT_EQ(0, semaphore.Release());
    EXPECT_EQ(0, semaphore.Release());
    EXPECT_EQ(3, semaphore.GetCount());
    EXPECT_EQ(-1, semaphore.Release());
    EXPECT_EQ(3, semaphore.GetCount());
    // Exactly three takes succeed, so the refused release left no hidden fourth count. The poll
    // after them returns 1, the time-out result.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, semaphore.Wait(0));
    }
    EXPECT_EQ(0, semaphore.GetCount());
    EXPECT_EQ(1, semaphore.Wait(0));
    EXPECT_EQ(0, semaphore.Release());
}

TEST(RNSemaphoreTest, WaitBelowMinusOneFailsAtOnce)
{
    CRNSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(1, 1));
    // Only -1 means an endless wait; lower values are refused. A count is available here, and the
    // refused call must not take it.
    EXPECT_EQ(-1, semaphore.Wait(-2));
    EXPECT_EQ(1, semaphore.GetCount());
}

TEST(RNSemaphoreTest, TimedWaitReturnsAfterItsTime)
{
    CRNSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(1, 0));
    // The budget of 0 does not matter, since only the elapsed time is read.
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_EQ(1, semaphore.Wait(120));
    watch.Lap();
    // Loose bounds: the tick may be coarse (timeGetTime) and a loaded machine slow.
    EXPECT_GE(watch.GetElapsed(), 100);
    EXPECT_LT(watch.GetElapsed(), 5000);
    EXPECT_EQ(0, semaphore.GetCount());
}

TEST(RNSemaphoreTest, WaiterWakesOnReleaseFromAnotherThread)
{
    CRNSemaphore semaphore;
    ASSERT_TRUE(semaphore.Create(1, 0));
    // 99 is none of the results Wait gives in these tests, so it marks a waiter that has not
    // returned yet.
    std::atomic<RN_LONG> nResult(99);
    std::thread waiter([&] { nResult = semaphore.Wait(-1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(99, nResult.load());
    // This must come before the join, as the waiter has no time-out. Should it be late in reaching
    // Wait, the count simply stays for it.
    EXPECT_EQ(0, semaphore.Release());
    waiter.join();
    EXPECT_EQ(0, nResult.load());
}

TEST(RNSemaphoreTest, EveryReleasedCountIsTakenExactlyOnce)
{
    const int kThreads = 4;
    const int kPerThread = 200;
    CRNSemaphore semaphore;
    // The maximum of 8 is far below the 800 counts to be passed, so the releasing loop can run
    // into the limit and has to cope with refusals.
    ASSERT_TRUE(semaphore.Create(8, 0));
    std::atomic<int> nTaken(0);
    std::vector<std::thread> consumers;
    for (int t = 0; t < kThreads; ++t)
    {
        consumers.emplace_back(
            [&]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    // The time-out turns a lost count into a failure instead of a hang. A failed
                    // ASSERT leaves only this lambda, not the whole test.
                    ASSERT_EQ(0, semaphore.Wait(RNTestEventTimeout()));
                    ++nTaken;
                }
            });
    }
    int nReleased = 0;
    while (nReleased < kThreads * kPerThread)
    {
        // At the maximum the release fails; try again once a consumer has taken a count.
        if (semaphore.Release() == 0)
        {
            ++nReleased;
        }
        else
        {
            std::this_thread::yield();
        }
    }
    for (std::thread& consumer : consumers)
    {
        consumer.join();
    }
    // The joins come first, so all takes are finished. 800 taken with a count of 0 left means that
    // none was lost or handed out twice.
    EXPECT_EQ(kThreads * kPerThread, nTaken.load());
    EXPECT_EQ(0, semaphore.GetCount());
    EXPECT_EQ(1, semaphore.Wait(0));
}
