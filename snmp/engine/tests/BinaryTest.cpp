// Tests of Binary: bounds of every accessor, byte order and slicing.
#include <gtest/gtest.h>

#include "Binary.h"

namespace
{
// Each byte equals its own index, so an expected value in these tests also tells which position
// was read.
Binary twelve()
{
    const unsigned char a[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    return Binary(a, 12);
}
}

TEST(BinaryTest, AccessorsStayInsideTheBuffer)
{
    Binary b = twelve();
    EXPECT_EQ(0, b.GetAt(12));
    EXPECT_EQ(0, b.GetAt(-1));
    // AtOrLast and PointerAt fall back to the last byte, index 11, where GetAt answers 0 for the
    // same kind of index.
    EXPECT_EQ(11, b.AtOrLast(40));
    EXPECT_EQ(11, *b.PointerAt(12));
    b.SetAt(12, 0xFF);
    b.SetAt(-1, 0xFF);
    EXPECT_EQ(12, b.GetLength());
    // A short needs two bytes and only one is left at offset 11, so nothing may be written: byte
    // 11 must stay 11, not turn into 0xFF.
    b.SetShort(11, 0xFFFF, 0);
    EXPECT_EQ(11, b.GetAt(11));
    // With no last byte to fall back to, the pointers must be null and the value 0.
    Binary empty;
    EXPECT_EQ(nullptr, empty.PointerAt(0));
    EXPECT_EQ(0, empty.AtOrLast(0));
    EXPECT_EQ(nullptr, empty.GetData());
}

TEST(BinaryTest, SlicesAreCutToTheBuffer)
{
    Binary b = twelve();
    // Only bytes 10 and 11 lie at or after offset 10, so the count of 5 is cut to 2.
    Binary mid = b.Mid(10, 5);
    ASSERT_EQ(2, mid.GetLength());
    EXPECT_EQ(10, mid.GetAt(0));
    EXPECT_EQ(0, b.Mid(20, 3).GetLength());
    // A count of -1 takes everything up to the end, 12 - 3 = 9 bytes.
    EXPECT_EQ(9, b.Mid(3, -1).GetLength());
    EXPECT_EQ(12, b.Left(40).GetLength());
    EXPECT_EQ(0, b.Left(0).GetLength());
    EXPECT_EQ(11, b.Right(1).GetAt(0));
    EXPECT_EQ(0, b.Right(-3).GetLength());
}

TEST(BinaryTest, ShortsInBothByteOrders)
{
    Binary little;
    little.AppendShort(0x1234, 1);
    Binary big;
    big.AppendShort(0x1234, 0);
    EXPECT_EQ(0x34, little.GetAt(0));
    EXPECT_EQ(0x12, little.GetAt(1));
    EXPECT_EQ(0x12, big.GetAt(0));
    EXPECT_EQ(0x34, big.GetAt(1));
}

TEST(BinaryTest, ResizeAppendAndCopiesAcrossTheInlineSize)
{
    Binary b(3, 0xAA);
    b.Resize(100);
    EXPECT_EQ(100, b.GetLength());
    EXPECT_EQ(0xAA, b.GetAt(2));
    EXPECT_EQ(0, b.GetAt(99));
    Binary copy(b);
    b.Resize(2);
    EXPECT_EQ(100, copy.GetLength());
    // Source and destination are the same object here, so the append must still read the old two
    // bytes while its own buffer grows to 4.
    b += b;
    EXPECT_EQ(4, b.GetLength());
    Binary joined = b + copy;
    EXPECT_EQ(104, joined.GetLength());
    Binary moved(std::move(joined));
    EXPECT_EQ(104, moved.GetLength());
    b = b;
    EXPECT_EQ(4, b.GetLength());
    b.Resize(0);
    EXPECT_TRUE(b.IsEmpty());
    // With 0 as the second argument the terminator of the literal is counted too, giving 4 bytes
    // instead of 3.
    EXPECT_EQ(4, Binary("abc", 0).GetLength());
    EXPECT_EQ(3, Binary("abc", 1).GetLength());
    EXPECT_EQ(0, Binary(-5).GetLength());
}

TEST(BinaryTest, AppendsRunsOfEveryLengthAndWritesIntoItsRoom)
{
    // Runs of 0 to 40 bytes, after every start from 0 to 40, across the inline size.
    unsigned char aSource[40];
    for (int i = 0; i < 40; ++i)
        aSource[i] = static_cast<unsigned char>(0xA0 + i);
    for (int32_t nStart = 0; nStart <= 40; ++nStart)
        for (int32_t nRun = 0; nRun <= 40; ++nRun)
        {
            Binary b(nStart, 0x11);
            b.AppendBytes(aSource, nRun);
            ASSERT_EQ(nStart + nRun, b.GetLength());
            for (int32_t i = 0; i < nStart + nRun; ++i)
                ASSERT_EQ(i < nStart ? 0x11 : aSource[i - nStart], b.GetAt(i)) << nStart << " " << nRun << " " << i;
        }
    Binary b(twelve());
    unsigned char* p = b.AppendRoom(30);
    p[0] = 0x55;
    p[29] = 0x66;
    // Bytes written into the room don't count until Commit, which then moves the length from 12 to
    // 42 and makes p[0] index 12 and p[29] index 41.
    EXPECT_EQ(12, b.GetLength());
    b.Commit(30);
    EXPECT_EQ(42, b.GetLength());
    EXPECT_EQ(0x55, b.GetAt(12));
    EXPECT_EQ(0x66, b.GetAt(41));
    EXPECT_EQ(11, b.GetAt(11));
    // Bytes beyond the room are never counted.
    Binary small;
    small.AppendRoom(4);
    // A count that is too large is refused outright, not reduced to the room asked for, so the
    // length stays 0.
    small.Commit(1000);
    small.Commit(-1);
    EXPECT_EQ(0, small.GetLength());
}
