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

TEST(SnmpAgentImpTest, BootsAndTimeBelongToTheirEngineId)
{
    // The agent's clock as learnt for engine A; then its record adopts B, which has no clock
    // known yet, learns one for B, and comes back to A and to B.
    VorlBytes a;
    a.SetText("engine A");
    VorlBytes b;
    b.SetText("engine B");
    CSnmpAgentImp peer;
    peer.Usm().SetEngineId(&a);
    peer.Usm().SetBootsTimeStamp(5, 900, 1000);
    peer.Usm().SetEngineId(&b);
    EXPECT_EQ(-1, peer.GetBoots());
    EXPECT_EQ(-1, peer.GetTime());
    EXPECT_EQ(0, peer.GetTimeStamp());
    peer.Usm().SetBootsTimeStamp(1, 20, 2000);
    const struct
    {
        const VorlBytes* pEngine;
        int32_t nBoots;
        int32_t nTime;
        int64_t nStamp;
    } visits[] = {{&a, 5, 900, 1000}, {&a, 5, 900, 1000}, {&b, 1, 20, 2000}, {&a, 5, 900, 1000}};
    for (const auto& v : visits)
    {
        peer.Usm().SetEngineId(v.pEngine);
        EXPECT_TRUE(peer.GetEngineId().Equals(*v.pEngine));
        EXPECT_EQ(v.nBoots, peer.GetBoots());
        EXPECT_EQ(v.nTime, peer.GetTime());
        EXPECT_EQ(v.nStamp, peer.GetTimeStamp());
    }
    // A copy knows what the record knows, of every engine ID.
    CSnmpAgentImp copy(peer);
    copy.Usm().SetEngineId(&b);
    EXPECT_EQ(1, copy.GetBoots());
    EXPECT_EQ(2000, copy.GetTimeStamp());
    CSnmpAgentImp assigned;
    assigned.Assign(&copy);
    assigned.Usm().SetEngineId(&a);
    EXPECT_EQ(5, assigned.GetBoots());
    EXPECT_EQ(1000, assigned.GetTimeStamp());
    // The record keeps the clocks of the 16 engine IDs learnt last besides the one it holds.
    auto engine = [](int i) {
        VorlBytes id;
        id.SetText(("engine " + std::to_string(i)).c_str());
        return id;
    };
    CSnmpAgentImp many;
    for (int i = 0; i <= 20; ++i)
    {
        VorlBytes id = engine(i);
        many.Usm().SetEngineId(&id);
        many.Usm().SetBootsTimeStamp(i, i, 1000 + i);
    }
    for (int i : {4, 19, 3})
    {
        VorlBytes id = engine(i);
        many.Usm().SetEngineId(&id);
        EXPECT_EQ(i == 3 ? -1 : i, many.GetBoots()) << i;
    }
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
