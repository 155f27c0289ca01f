// CRNStopWatch: the countdown over a scripted tick (wrap-around included) and the real tick.
#include "RNSleep.h"
#include "RNStopWatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
// A stopwatch whose tick answers the scripted values in turn.
class CScriptedStopWatch : public CRNStopWatch
{
public:
    CScriptedStopWatch(RN_LONG nBudget, std::vector<RN_ULONG> ticks) : CRNStopWatch(nBudget), m_ticks(ticks)
    {
    }
    // The at() call throws once the script is used up, so a stopwatch that reads the tick more
    // often than a test expects makes that test fail.
    RN_ULONG GetTick() override { return m_ticks.at(m_nNext++); }

private:
    std::vector<RN_ULONG> m_ticks;
    size_t m_nNext = 0;
};
} // namespace

TEST(RNStopWatchTest, LapTakesTheTickDifferenceOffTheBudget)
{
    struct Case
    {
        const char* szName;
        RN_LONG nBudget;
        RN_ULONG nStart;
        RN_ULONG nLap;
        RN_LONG nElapsed;
        RN_LONG nRemaining;
        bool bTimeout;
    };
    // The elapsed time is the unsigned 32-bit tick difference read as a signed number, with
    // negatives counted as 0. Across the wrap, 0x10 - 0xFFFFFF00 gives 0x110, which is 272, and
    // leaves 728 of 1000. What remains after a lap never drops below 0, even from a negative
    // budget: -50 less 10 gives 0, not -60. In the last case a plain INT_MIN - INT_MAX would
    // overflow.
    const Case cases[] = {
        {"plain lap", 1000, 5000, 5300, 300, 700, false},
        {"lap across the wrap", 1000, 0xFFFFFF00u, 0x00000010u, 0x110, 1000 - 0x110, false},
        {"tick one before the wrap", 10, 0xFFFFFFFFu, 0u, 1, 9, false},
        {"lap uses the whole budget", 300, 100, 400, 300, 0, true},
        {"lap beyond the budget stops at 0", 300, 100, 900, 800, 0, true},
        {"tick going back counts as 0", 1000, 500, 400, 0, 1000, false},
        {"difference above 2^31 reads as negative", 1000, 0, 0x80000000u, 0, 1000, false},
        {"largest forward difference", INT_MAX, 0, 0x7FFFFFFFu, INT_MAX, 0, true},
        {"negative budget", -50, 0, 10, 10, 0, true},
        {"smallest budget does not overflow", INT_MIN, 0, 0x7FFFFFFFu, INT_MAX, 0, true},
    };
    for (const Case& c : cases)
    {
        // Start consumes the first scripted tick and Lap the second.
        CScriptedStopWatch watch(c.nBudget, {c.nStart, c.nLap});
        watch.Start();
        watch.Lap();
        EXPECT_EQ(c.nElapsed, watch.GetElapsed()) << c.szName;
        EXPECT_EQ(c.nRemaining, watch.GetRemaining()) << c.szName;
        EXPECT_EQ(c.bTimeout, watch.IsTimeout()) << c.szName;
    }
}

TEST(RNStopWatchTest, BudgetOfZeroOrLessIsTimedOutAtOnce)
{
    // Without a lap the budget is reported as given, so -1 stays -1; the limit at 0 applies only
    // when a lap is taken off.
    for (RN_LONG nBudget : {0, -1, INT_MIN})
    {
        CRNStopWatch watch(nBudget);
        EXPECT_TRUE(watch.IsTimeout()) << nBudget;
        EXPECT_EQ(nBudget, watch.GetRemaining());
        EXPECT_EQ(0, watch.GetElapsed());
    }
    EXPECT_FALSE(CRNStopWatch(1).IsTimeout());
}

TEST(RNStopWatchTest, LapsCountDownAndEachLapMeasuresFromThePreviousOne)
{
    // The differences are 250, 350 and 500. The budget goes from 1000 to 750 and 400, and the
    // third lap exceeds what is left, so it ends at 0.
    CScriptedStopWatch watch(1000, {100, 350, 700, 1200});
    watch.Start();
    watch.Lap();
    EXPECT_EQ(250, watch.GetElapsed());
    watch.Lap();
    EXPECT_EQ(350, watch.GetElapsed());
    EXPECT_EQ(400, watch.GetRemaining());
    watch.Lap();
    EXPECT_EQ(500, watch.GetElapsed());
    EXPECT_EQ(0, watch.GetRemaining());
    EXPECT_TRUE(watch.IsTimeout());
}

TEST(RNStopWatchTest, LapWithoutStartMeasuresFromTickZero)
{
    // The last tick is 0 until Start sets it, so the single scripted tick of 600 counts in full.
    CScriptedStopWatch watch(1000, {600});
    watch.Lap();
    EXPECT_EQ(600, watch.GetElapsed());
    EXPECT_EQ(400, watch.GetRemaining());
}

TEST(RNStopWatchTest, StartAgainDiscardsTheTimeSinceTheLastLap)
{
    CScriptedStopWatch watch(1000, {0, 100, 900, 950});
    watch.Start();
    watch.Lap();
    // This moves the base from 100 to 900 without charging the 800 between. The next lap costs 950
    // - 900 = 50, leaving 1000 - 100 - 50 = 850.
    watch.Start();
    watch.Lap();
    EXPECT_EQ(50, watch.GetElapsed());
    EXPECT_EQ(850, watch.GetRemaining());
}

TEST(RNStopWatchTest, SetTimeChangesOnlyTheBudget)
{
    CScriptedStopWatch watch(1000, {0, 100, 130});
    watch.Start();
    watch.Lap();
    // The new budget replaces the remaining 900. The 100 already measured is not charged against
    // it, otherwise the watch would be timed out here.
    watch.SetTime(50);
    EXPECT_EQ(50, watch.GetRemaining());
    EXPECT_EQ(100, watch.GetElapsed());
    EXPECT_FALSE(watch.IsTimeout());
    // The next lap still measures from the last tick, 100.
    watch.Lap();
    EXPECT_EQ(30, watch.GetElapsed());
    EXPECT_EQ(20, watch.GetRemaining());
}

TEST(RNStopWatchTest, RealTickFollowsASleep)
{
    CRNStopWatch watch(10000);
    watch.Start();
    RNSleep(60);
    watch.Lap();
    // timeGetTime may step in 15 ms units under some systems.
    EXPECT_GE(watch.GetElapsed(), 45);
    EXPECT_LT(watch.GetElapsed(), 5000);
    // This can be exact despite the real clock, because both values come from the same lap and the
    // elapsed time stays below the budget.
    EXPECT_EQ(10000 - watch.GetElapsed(), watch.GetRemaining());
}
