// CRNLogProcessCommunicator: a trace channel opens only by its trace name.
#include "RNLogProcessCommunicator.h"
#include "RNTraceTestSupport.h"

#include <gtest/gtest.h>

using namespace tracetest;

TEST(RNLogProcessCommunicatorTest, TraceChannelIsOpenedOnlyByItsTraceName)
{
    std::string base = uniqueBase();
    CRNLogProcessCommunicator log;
    // The plain Open is refused on a trace channel; OpenLog is the way in, and it needs a base
    // name.
    EXPECT_FALSE(log.Open((base + "_B").c_str(), true));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.OpenLog(RN_LOG_NAMING_BASE, "", "S", false));

    CRNProcessCommunicator reader;
    // The reader must exist before the writers try: an opening writer needs a channel that
    // somebody reads.
    ASSERT_TRUE(reader.Open((base + "_S").c_str(), true));
    struct Case
    {
        RN_ULONG nMode;
        std::string base;
        bool bOpens;
    };
    // RN_LOG_NAMING_BASE_SUFFIX appends "_" and the suffix; every other mode uses the base name alone.
    for (const Case& c :
         {Case{RN_LOG_NAMING_BASE_SUFFIX, base, true}, Case{RN_LOG_NAMING_BASE, base + "_S", true},
          Case{2, base + "_S", true}, Case{RN_LOG_NAMING_BASE, base, false},
          Case{RN_LOG_NAMING_BASE_SUFFIX, base + "_S", false}})
    {
        CRNLogProcessCommunicator writer;
        EXPECT_EQ(c.bOpens, writer.OpenLog(c.nMode, c.base.c_str(), "S", false)) << c.nMode << " " << c.base;
        if (c.bOpens)
        {
            EXPECT_EQ(0, writer.Write("m", 1));
            // Taking the message out proves that the writer reached this very channel, and leaves
            // none behind for the next case.
            EXPECT_EQ(0, reader.Read());
        }
    }
}
