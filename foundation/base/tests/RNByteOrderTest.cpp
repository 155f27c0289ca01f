// Byte-order detection, conversion and the stored-number readers and writers.
#include "RNByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RNByteOrderTest, HostOrderMatchesCompiler)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    EXPECT_EQ(RN_BYTE_ORDER_LITTLE, RNGetHostByteOrder());
#else
    EXPECT_EQ(RN_BYTE_ORDER_BIG, RNGetHostByteOrder());
#endif
}

// Reads the same eight bytes under four order codes: 2 takes the first byte as the most
// significant, 1 as the least. The rows for 0 and 7 hold only on a little-endian host, where both
// count as different and reverse the bytes.
TEST(RNByteOrderTest, ReadersTable)
{
    const unsigned char b[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    struct Case
    {
        int order;
        uint16_t u16;
        uint32_t u32;
        uint64_t u64;
    };
    const Case cases[] = {
        {2, 0x0102, 0x01020304u, 0x0102030405060708ull},
        {1, 0x0201, 0x04030201u, 0x0807060504030201ull},
        // Any other code counts as differing from the (little-endian) host.
        {0, 0x0102, 0x01020304u, 0x0102030405060708ull},
        {7, 0x0102, 0x01020304u, 0x0102030405060708ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(0x01, RNReadUInt8(c.order, b));
        EXPECT_EQ(c.u16, RNReadUInt16(c.order, b));
        EXPECT_EQ(c.u32, RNReadUInt32(c.order, b));
        EXPECT_EQ(c.u64, RNReadUInt64(c.order, b));
    }
}

TEST(RNByteOrderTest, WritersRoundTrip)
{
    unsigned char b[8];
    // The bytes of each value all differ, so a misplaced one shows: order 2 stores 0xA1B2 as A1
    // B2.
    RNWriteUInt16(0xA1B2, 2, b);
    EXPECT_EQ(0, memcmp(b, "\xA1\xB2", 2));
    RNWriteUInt32(0xA1B2C3D4u, 2, b);
    EXPECT_EQ(0, memcmp(b, "\xA1\xB2\xC3\xD4", 4));
    RNWriteUInt32(0xA1B2C3D4u, 1, b);
    EXPECT_EQ(0, memcmp(b, "\xD4\xC3\xB2\xA1", 4));
    RNWriteUInt64(0x1122334455667788ull, 2, b);
    EXPECT_EQ(0, memcmp(b, "\x11\x22\x33\x44\x55\x66\x77\x88", 8));
    EXPECT_EQ(0x1122334455667788ull, RNReadUInt64(2, b));
}

TEST(RNByteOrderTest, FloatsInBothOrders)
{
    // IEEE 754: 1.5f is 3F C0 00 00, -2.25 is C0 02 00 00 00 00 00 00.
    EXPECT_FLOAT_EQ(1.5f, RNReadFloat(2, "\x3F\xC0\x00\x00"));
    EXPECT_FLOAT_EQ(1.5f, RNReadFloat(1, "\x00\x00\xC0\x3F"));
    // -2.25 is -1.125 * 2: the sign bit and the exponent 1024 give C00, and the fraction 0.125
    // gives the 2 that follows.
    EXPECT_DOUBLE_EQ(-2.25, RNReadDouble(2, "\xC0\x02\x00\x00\x00\x00\x00\x00"));
}

TEST(RNByteOrderTest, ConvertLengthsAndInPlace)
{
    unsigned char src[5] = {1, 2, 3, 4, 5};
    unsigned char dst[5] = {9, 9, 9, 9, 9};
    // Zero length writes nothing, so the 9 survives.
    RNConvertByteOrder(2, 0, src, dst);
    EXPECT_EQ(9, dst[0]);
    RNConvertByteOrder(RNGetHostByteOrder(), 5, src, dst);
    EXPECT_EQ(0, memcmp(src, dst, 5));
    RNConvertByteOrder(2, 5, src, dst);
    const unsigned char rev[5] = {5, 4, 3, 2, 1};
    EXPECT_EQ(0, memcmp(rev, dst, 5));
    // Source and destination may be the same buffer. A plain forward copy would overwrite bytes
    // still needed and end as 5 4 3 4 5.
    RNConvertByteOrder(2, 5, src, src);
    EXPECT_EQ(0, memcmp(rev, src, 5));
    // Forty bytes are longer than any number read above, so the reversal must work for lengths
    // beyond 8 as well.
    unsigned char big[40];
    for (int i = 0; i < 40; ++i)
        big[i] = static_cast<unsigned char>(i);
    RNConvertByteOrder(2, 40, big, big);
    EXPECT_EQ(39, big[0]);
    EXPECT_EQ(0, big[39]);
}
