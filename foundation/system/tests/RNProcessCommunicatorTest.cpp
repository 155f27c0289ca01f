// CRNProcessCommunicator: the reading and writing sides of a channel, time-outs and long messages.
#include "RNProcessCommunicator.h"
#include "RNTraceTestSupport.h"

#include <gtest/gtest.h>

using namespace tracetest;

// The results pinned here are 0 for success, 1 for a call on a closed channel or on the wrong
// side, and 3 for a read that found no message in time.
TEST(RNProcessCommunicatorTest, SidesRefuseWhatTheyAreNotFor)
{
    CRNProcessCommunicator closed;
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(1, closed.Read());
    EXPECT_EQ(1, closed.Write("x", 1));
    EXPECT_FALSE(closed.Open("", true));
    EXPECT_FALSE(closed.Open("", false));
    EXPECT_FALSE(closed.IsOpen());

    std::string name = uniqueBase() + "_sides";
    CRNProcessCommunicator reader;
    // The reading side has to open first, because a writer's Open fails while nobody reads under
    // that name.
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    EXPECT_EQ(1, reader.Write("x", 1));
    CRNProcessCommunicator writer;
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    EXPECT_EQ(1, writer.Read());
    // No message within the read time-out.
    EXPECT_EQ(3, reader.Read());
    EXPECT_EQ(0, writer.Write("abc", 3));
    ASSERT_EQ(0, reader.Read());
    EXPECT_EQ(Bytes({'a', 'b', 'c'}), Bytes(reader.GetData(), reader.GetData() + reader.GetLength()));
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    writer.Close();

    // A writer finds no channel that nobody reads.
    CRNProcessCommunicator lone;
    EXPECT_FALSE(lone.Open((uniqueBase() + "_nobody").c_str(), false));
    EXPECT_FALSE(lone.IsOpen());
}

TEST(RNProcessCommunicatorTest, MessageLongerThanTheBufferIsReadWhole)
{
    std::string name = uniqueBase() + "_long";
    CRNProcessCommunicator reader;
    ASSERT_TRUE(reader.Open(name.c_str(), true));
    CRNProcessCommunicator writer;
    ASSERT_TRUE(writer.Open(name.c_str(), false));
    Bytes big(40000);
    // The cast keeps the low byte, so index 37 gives 259 and stores 3. The values repeat only
    // every 256 bytes, which makes most lost or shifted pieces show in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
    {
        big[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(0, writer.Write(big.data(), static_cast<RN_LONG>(big.size())));
    // Both messages are queued before the first read. The second one shows that reading the long
    // message neither swallows its successor nor leaves a remainder behind.
    ASSERT_EQ(0, writer.Write("after", 5));
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, reader.Read());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, printed.find("Read INSUFFICIENT_BUFFER ")) << printed;
    EXPECT_EQ(big, Bytes(reader.GetData(), reader.GetData() + reader.GetLength()));
    ASSERT_EQ(0, reader.Read());
    EXPECT_EQ(5, reader.GetLength());
}
