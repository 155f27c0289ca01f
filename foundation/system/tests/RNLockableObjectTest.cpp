// CRNLockableObject: nested locks, and a copy with a lock of its own.
#include "RNLockableObject.h"

#include <gtest/gtest.h>

TEST(RNLockableObjectTest, LockAndUnlockAnswerTrueAndNest)
{
    CRNLockableObject object;
    EXPECT_TRUE(object.Lock());
    EXPECT_TRUE(object.Lock());
    EXPECT_TRUE(object.Unlock());
    EXPECT_TRUE(object.Unlock());
    CRNLockableObject copy(object);
    EXPECT_TRUE(copy.Lock());
    EXPECT_TRUE(object.Lock()); // the copy has a lock of its own
    EXPECT_TRUE(object.Unlock());
    EXPECT_TRUE(copy.Unlock());
}
