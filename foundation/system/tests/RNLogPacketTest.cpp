// CRNLogPacket: the exact byte layout of text, message and dump records, and its limits.
#include "RNLogPacket.h"
#include "RNTraceTestSupport.h"

#include <gtest/gtest.h>

using namespace tracetest;

// The 55 bytes are a header of 24, the two names with a length byte before each (6 and 9), 4 for
// line and payload length, and a payload of 12: kind, sub-kind, a 16-bit count with sig and
// another with p=1.
TEST(RNLogPacketTest, TextRecordHasTheExactLayout)
{
    // Expected bytes from Python: struct.pack('<HIQHII', 5, 55, time, 0, pid, tid) + names,
    // struct.pack('<HH', line, p) and the payload struct.pack('<BBH', 2, 0, 3) + ...
    const Bytes expected = {0x05, 0x00, 0x37, 0x00, 0x00, 0x00, 0xB2, 0x0C, 0x05, 0x09, 0x01,
                            0x07, 0xDA, 0x07, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77,
                            0x66, 0x55, 0x05, 0x52, 0x4E, 0x53, 0x74, 0x64, 0x08, 0x52, 0x4E,
                            0x54, 0x68, 0x72, 0x65, 0x61, 0x64, 0x34, 0x12, 0x0C, 0x00, 0x02,
                            0x00, 0x03, 0x00, 0x73, 0x69, 0x67, 0x03, 0x00, 0x70, 0x3D, 0x31};
    CRNLogPacket packet;
    EXPECT_EQ(0, packet.GetLength());
    EXPECT_EQ(nullptr, packet.GetData());
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 0x11223344, 0x55667788, "RNStd", "RNThread", 0x1234, 2, 0,
                                 "sig", 3, "p=1", 3));
    EXPECT_EQ(55, packet.GetLength());
    EXPECT_EQ(expected, bytesOf(packet));
    // A packet is built once.
    EXPECT_FALSE(packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 7, 6, 3, "hi", 2, nullptr, 0));
    EXPECT_EQ(expected, bytesOf(packet));
}

TEST(RNLogPacketTest, MessageAndDumpRecordsHaveTheExactLayout)
{
    const Bytes message = {0x05, 0x00, 0x26, 0x00, 0x00, 0x00, 0xB2, 0x0C, 0x05, 0x09, 0x01, 0x07, 0xDA,
                           0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x4D,
                           0x01, 0x46, 0x07, 0x00, 0x06, 0x00, 0x06, 0x03, 0x02, 0x00, 0x68, 0x69};
    CRNLogPacket text;
    ASSERT_TRUE(text.BuildText(5, fixedTime(), 1, 2, "M", "F", 7, 6, 3, "hi", 2, nullptr, 0));
    EXPECT_EQ(message, bytesOf(text));

    // Empty and null names give the same record: a zero length byte for each name and nothing
    // after it. The payload length is 7, from 4 bytes of payload header and 3 of data.
    const Bytes dump = {0x05, 0x00, 0x25, 0x00, 0x00, 0x00, 0xB2, 0x0C, 0x05, 0x09, 0x01, 0x07, 0xDA,
                        0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x07, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0xFF, 0x10};
    const uint8_t data[] = {0x00, 0xFF, 0x10};
    CRNLogPacket binary;
    // BuildBinary takes the time as its raw 64-bit value, BuildBinaryAt as a date-time object;
    // both must give the same bytes.
    ASSERT_TRUE(binary.BuildBinary(5, fixedTime().GetValue(), 1, 2, "", "", 0, 7, 0, data, 3));
    EXPECT_EQ(dump, bytesOf(binary));
    CRNLogPacket binaryAt;
    ASSERT_TRUE(binaryAt.BuildBinaryAt(5, fixedTime(), 1, 2, nullptr, nullptr, 0, 7, 0, data, 3));
    EXPECT_EQ(dump, bytesOf(binaryAt));
}

TEST(RNLogPacketTest, NamesAreCutTo255BytesAndTheLineTo16Bits)
{
    std::string module(300, 'm');
    std::string file(256, 'f');
    CRNLogPacket packet;
    ASSERT_TRUE(packet.BuildText(5, fixedTime(), 1, 2, module.c_str(), file.c_str(), 0x12345, 1, 0, "s", 1,
                                 nullptr, 0));
    Record r = parse(bytesOf(packet));
    EXPECT_EQ(std::string(255, 'm'), r.module);
    EXPECT_EQ(std::string(255, 'f'), r.file);
    EXPECT_EQ(0x2345u, r.nLine);
    // 30 is the fixed part: 24 header bytes, 2 name length bytes and 4 for line and payload
    // length. The 5 is a payload of 4 header bytes and one character.
    EXPECT_EQ(30u + 255 + 255 + 5, r.nTotalLength);
}

TEST(RNLogPacketTest, RecordsThatCannotBeDescribedAreNotBuilt)
{
    const std::string big(65535, 'x');
    const uint8_t data[1] = {1};
    const std::vector<uint8_t> bigData(65532, 7);
    struct Case
    {
        const char* szName;
        bool bBuilt;
        const char* pText;
        RN_LONG nText;
        const char* pSecond;
        RN_LONG nSecond;
    };
    // The payload length has 16 bits, so 65535 is the limit. One text costs 4 bytes more than its
    // length, so 65531 just fits. A second text costs 2 more for its count: 4 + 65000 + 2 + 529 is
    // 65535, and 530 is one too many.
    const Case cases[] = {
        {"empty first text", false, "", 0, nullptr, 0},
        {"no first text", false, nullptr, 0, nullptr, 0},
        {"empty second text", false, "sig", 3, "", 0},
        {"first text too long", false, big.c_str(), 65536, nullptr, 0},
        {"longest first text does not fit the payload", false, big.c_str(), 65535, nullptr, 0},
        {"longest payload", true, big.c_str(), 65531, nullptr, 0},
        {"two texts beyond the payload", false, big.c_str(), 65000, big.c_str(), 530},
        {"two texts filling the payload", true, big.c_str(), 65000, big.c_str(), 529},
    };
    for (const Case& c : cases)
    {
        CRNLogPacket packet;
        EXPECT_EQ(c.bBuilt, packet.BuildText(5, fixedTime(), 1, 2, "M", "F", 1, 2, 0, c.pText, c.nText,
                                             c.pSecond, c.nSecond))
            << c.szName;
        // A refused build leaves the length at 0, so the packet still counts as unbuilt.
        EXPECT_EQ(c.bBuilt, packet.GetLength() > 0) << c.szName;
    }
    CRNLogPacket packet;
    EXPECT_FALSE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, data, 0)) << "a dump of 0 bytes";
    EXPECT_FALSE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, nullptr, 1));
    EXPECT_FALSE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, bigData.data(), 65532));
    // The same packet takes this build after three refusals: a failed build does not use it up, a
    // successful one does.
    ASSERT_TRUE(packet.BuildBinary(5, 0, 1, 2, "M", "F", 1, 7, 0, bigData.data(), 65531));
    // The payload length stands at 30 because the names M and F take 2 bytes each after the 24 of
    // the header, and the line takes 2 more.
    EXPECT_EQ(65535u, readU16(bytesOf(packet), 30)) << "payload length";
}
