// CRNTargetLock: a guard that holds its target's lock for a scope and releases only what it holds.
// ctest-labels: threaded
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(RNTargetLockTest, NestedGuardsHoldTheTargetUntilBothHaveEnded)
{
    CRNTarget target;
    std::atomic<bool> bLocked{false};
    std::atomic<bool> bTaken{false};
    std::thread other;
    {
        CRNTargetLock outer(&target);
        EXPECT_TRUE(outer.Lock());
        {
            CRNTargetLock inner(&target);
            inner.Lock();
            bLocked = true;
            other = std::thread([&] {
                CRNTargetLock waiting(&target);
                bTaken = true;
            });
            // Leaving the lock twice through one guard leaves it once.
            EXPECT_TRUE(inner.Unlock());
            EXPECT_FALSE(inner.Unlock());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(bTaken);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(bTaken);
    }
    other.join();
    EXPECT_TRUE(bTaken);
    CRNTargetLock none(nullptr);
    EXPECT_FALSE(none.Lock());
    EXPECT_FALSE(none.Unlock());
}
