// Tests of the peer record and the statistics counters.
#include <gtest/gtest.h>

#include "SnmpAgentImp.h"
#include "VorlStatistics.h"

TEST(SnmpAgentImpTest, NewRecordAndCopyKeepingTheStamp)
{
    CSnmpAgentImp fresh;
    EXPECT_TRUE(fresh.GetAddress().empty());
    EXPECT_EQ(0, fresh.GetEngineId().GetLength());
    EXPECT_EQ(-1, fresh.GetBoots());
    EXPECT_EQ(-1, fresh.GetTime());
    EXPECT_EQ(0, fresh.GetTimeStamp());
    CSnmpAgentImp learnt;
    VorlBytes engine;
    engine.SetText("\x80\x00\x1f\x88");
    learnt.Usm().SetEngineId(&engine);
    learnt.Usm().SetBootsTimeStamp(3, 500, 1000);
    CSnmpAgentImp copy;
    copy.Assign(&learnt);
    EXPECT_EQ(1000, copy.GetTimeStamp());
    EXPECT_EQ(3, copy.GetBoots());
    EXPECT_TRUE(copy.GetEngineId().Equals(engine));
    EXPECT_EQ(VORL_BAD_PARAMETER, copy.SetAddress(nullptr));
    copy.Usm().SetBootsTime(4, 1);
    EXPECT_GT(copy.GetTimeStamp(), 1000);
}

TEST(SnmpAgentImpTest, StatisticsCountOnlyKnownCounters)
{
    CVorlStatistics statistics;
    statistics.Count(3, 1);
    statistics.Count(1, 43);
    statistics.Count(0, 1);
    statistics.Count(2, 42);
    EXPECT_EQ(1u, statistics.Get(2, 42));
    EXPECT_EQ(0u, statistics.Get(1, 1));
    EXPECT_EQ(0u, statistics.Get(3, 1));
}
