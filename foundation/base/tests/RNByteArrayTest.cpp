// Tests of CRNByteArray: allocation, range checks, writes, reads, comparison and stream loading.
#include "RNByteArray.h"

#include "RNTestCaught.h"
#include "RNTestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Expects the statement to throw ERNInvalidParamException from CRNByteArray.
#define EXPECT_INVALID_PARAM(statement)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        RNCaught caught = RNCatchOf([&] { statement; });                                                     \
        EXPECT_EQ("ERNInvalidParamException", caught.strClass) << #statement;                                \
        EXPECT_EQ("RNByteArray", caught.strFile) << #statement;                                              \
    } while (false)

// Builds the string from GetLength() bytes, so content with embedded NULs compares whole; an array
// without a buffer gives "". The length is used as it stands, so the helper may be called only
// while the length lies within the capacity.
std::string contentOf(const CRNByteArray& array)
{
    const RN_BYTE* p = array.GetData();
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(array.GetLength())) : "";
}

} // namespace

// An array without a buffer answers queries with null or 0 instead of throwing: GetPtr(0, 5) gives
// null here, while an overrun on an allocated array throws.
TEST(RNByteArrayTest, NewArrayIsEmpty)
{
    CRNByteArray array;
    EXPECT_EQ(nullptr, array.GetData());
    EXPECT_EQ(nullptr, array.GetPtr(0, 5));
    EXPECT_EQ(0, array.GetLength());
    EXPECT_EQ(0, array.GetCapacity());
    EXPECT_EQ(0, array.GetTextLength(0));
    // Without a buffer even a comparison of zero bytes is false; the same call on an allocated but
    // empty array is true, as the Comparison test shows.
    EXPECT_FALSE(array.IsEqual("x", 0));
    // Filled with 'k' so that a surviving first byte shows that Read stored nothing there.
    char aOut[4] = {'k', 'k', 'k', 'k'};
    array.Read(0, aOut, 4);
    EXPECT_EQ('k', aOut[0]);
}

TEST(RNByteArrayTest, FirstWriteAllocatesExactly)
{
    CRNByteArray array;
    array.Write(0, "hello", 5);
    EXPECT_EQ(5, array.GetCapacity());
    EXPECT_EQ(5, array.GetLength());
    EXPECT_EQ("hello", contentOf(array));
    // The first write sized the buffer to exactly 5 and Append does not enlarge it, so a sixth
    // byte has no room. The failed call must leave the content as it was.
    EXPECT_INVALID_PARAM(array.Append("!", 1));
    EXPECT_EQ("hello", contentOf(array));

    // The first write allocates its length wherever it points, then fails the range.
    CRNByteArray arrayOffset;
    EXPECT_INVALID_PARAM(arrayOffset.Write(2, "abc", 3));
    EXPECT_EQ(3, arrayOffset.GetCapacity());
    EXPECT_EQ(0, arrayOffset.GetLength());
}

TEST(RNByteArrayTest, WriteAndAppendWithinCapacity)
{
    CRNByteArray array;
    array.Alloc(8);
    array.Append("abcde", 5);
    // An overwrite inside the content ends at 1 + 2 = 3, so the length stays 5.
    array.Write(1, "XY", 2);
    EXPECT_EQ(5, array.GetLength());
    EXPECT_EQ("aXYde", contentOf(array));
    // A write that runs past the content moves the length to its own end: 4 + 3 = 7.
    array.Write(4, "123", 3);
    EXPECT_EQ(7, array.GetLength());
    EXPECT_EQ("aXYd123", contentOf(array));
    array.Append("z", 1);
    EXPECT_EQ(8, array.GetLength());
    EXPECT_INVALID_PARAM(array.Append("z", 1));
    // A null source is refused even for zero bytes.
    EXPECT_INVALID_PARAM(array.Write(0, nullptr, 0));
    EXPECT_INVALID_PARAM(array.Write(0, "a", -1));
    EXPECT_INVALID_PARAM(array.Write(-1, "a", 1));
    // Offset 6 lies inside the content, but 6 + 3 = 9 exceeds the capacity of 8.
    EXPECT_INVALID_PARAM(array.Write(6, "abc", 3));
    // The end of the buffer is a valid offset for zero bytes: 8 + 0 = 8 passes and changes
    // nothing.
    array.Write(8, "", 0);
    EXPECT_EQ("aXYd123z", contentOf(array));
}

TEST(RNByteArrayTest, AllocKeepsOrDropsContent)
{
    CRNByteArray array;
    array.Alloc(10);
    array.Append("abc", 3);
    // Asking for the capacity the array already has keeps the content; another size, 11 below,
    // drops it and sets the length to 0.
    array.Alloc(10);
    EXPECT_EQ(3, array.GetLength());
    EXPECT_EQ("abc", contentOf(array));
    array.Alloc(11);
    EXPECT_EQ(11, array.GetCapacity());
    EXPECT_EQ(0, array.GetLength());
    // A negative size is refused before the old buffer is given up, so the capacity is still 11.
    EXPECT_INVALID_PARAM(array.Alloc(-1));
    EXPECT_EQ(11, array.GetCapacity());
    array.Free();
    EXPECT_EQ(0, array.GetCapacity());
    EXPECT_EQ(nullptr, array.GetData());
}

TEST(RNByteArrayTest, RangeChecks)
{
    CRNByteArray array;
    array.Alloc(8);
    // The explicit 5 carries the NUL at index 2 into the array, which makes the text length and
    // the array length differ.
    array.Append("ab\0de", 5);
    const RN_BYTE* pData = array.GetData();
    // A length of -1 stands for the rest of the content from the offset.
    EXPECT_EQ(pData + 2, array.GetPtr(2, -1));
    EXPECT_EQ(pData + 5, array.GetPtr(5, 0));
    EXPECT_EQ(pData + 4, array.GetPtr(4, 1));
    // The limit is the length, not the capacity: 4 + 2 = 6 is over 5, although 8 bytes are
    // allocated.
    EXPECT_INVALID_PARAM(array.GetPtr(4, 2));
    EXPECT_INVALID_PARAM(array.GetPtr(6, -1));
    EXPECT_INVALID_PARAM(array.GetPtr(-1, 1));
    EXPECT_INVALID_PARAM(array.GetTextLength(6));

    // The count runs from the offset to the next NUL or the end of the content: 2 from 'a', 0 on
    // the NUL itself, 2 for "de".
    EXPECT_EQ(2, array.GetTextLength(0));
    EXPECT_EQ(0, array.GetTextLength(2));
    EXPECT_EQ(2, array.GetTextLength(3));
    EXPECT_EQ(0, array.GetTextLength(5));

    char aOut[8] = {};
    array.Read(0, aOut, -1);
    EXPECT_EQ(std::string("ab\0de", 5), std::string(aOut, 5));
    array.Read(3, aOut, 2);
    EXPECT_EQ("de", std::string(aOut, 2));
    EXPECT_INVALID_PARAM(array.Read(3, aOut, 3));
    EXPECT_INVALID_PARAM(array.Read(0, nullptr, 1));

    // SetLength is not checked, but accessors never reach past the capacity.
    array.SetLength(100);
    EXPECT_EQ(100, array.GetLength());
    // With the length at 100 the capacity of 8 becomes the limit, so 9 bytes fail and 8 pass.
    EXPECT_INVALID_PARAM(array.GetPtr(0, 9));
    EXPECT_EQ(pData, array.GetPtr(0, 8));
    array.SetLength(-3);
    EXPECT_INVALID_PARAM(array.GetPtr(0, 1));
}

TEST(RNByteArrayTest, AssignCopiesTheWholeCapacity)
{
    CRNByteArray source;
    source.Alloc(6);
    source.Write(0, "abcdef", 6);
    // Hides "cdef" behind a shorter length; raising the copy's length to 6 later shows that those
    // bytes were copied too.
    source.SetLength(2);
    CRNByteArray copy(source);
    EXPECT_EQ(6, copy.GetCapacity());
    EXPECT_EQ(2, copy.GetLength());
    copy.SetLength(6);
    EXPECT_EQ("abcdef", contentOf(copy));
    EXPECT_NE(source.GetData(), copy.GetData());

    CRNByteArray empty;
    copy.Assign(empty);
    EXPECT_EQ(0, copy.GetCapacity());
    EXPECT_EQ(nullptr, copy.GetData());
    // Self-assignment must not release the buffer it is about to copy from.
    source = source;
    EXPECT_EQ(2, source.GetLength());
}

TEST(RNByteArrayTest, Comparison)
{
    CRNByteArray array;
    array.Alloc(4);
    EXPECT_TRUE(array.IsEqual("zz", 0));
    EXPECT_FALSE(array.IsEqual(nullptr, 0));
    array.Append("abc", 3);
    EXPECT_TRUE(array.IsEqual("abc", 3));
    EXPECT_FALSE(array.IsEqual("abd", 3));
    // Lengths must match as well, so a prefix is not equal.
    EXPECT_FALSE(array.IsEqual("ab", 2));
    CRNByteArray other;
    other.Write(0, "abc", 3);
    // The capacities differ, 4 against 3, but the comparison looks at the content.
    EXPECT_TRUE(array.IsEqualArray(other));
    EXPECT_FALSE(array.IsEqualArray(CRNByteArray()));
}

TEST(RNByteArrayTest, ClearZeroesAndKeepsTheAllocation)
{
    CRNByteArray array;
    array.Alloc(8);
    array.Write(0, "12345678", 8);
    array.Clear();
    EXPECT_EQ(8, array.GetCapacity());
    EXPECT_EQ(0, array.GetLength());
    // Raising the length uncovers the old bytes, to prove they were zeroed and not merely hidden
    // by the length of 0.
    array.SetLength(8);
    EXPECT_EQ(std::string(8, '\0'), contentOf(array));
    CRNByteArray empty;
    empty.Clear();
    EXPECT_EQ(0, empty.GetCapacity());
}

TEST(RNByteArrayTest, ReadFromStream)
{
    // A closed stream is opened for reading and closed again; pieces are gathered whole.
    CRNTestStream closed("0123456789", 3);
    CRNByteArray array;
    array.ReadFrom(&closed);
    EXPECT_EQ(10, array.GetLength());
    EXPECT_EQ(10, array.GetCapacity());
    EXPECT_EQ("0123456789", contentOf(array));
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(std::vector<RN_OPEN_MODE>{RN_OPEN_MODE_READ}, closed.m_modes);

    // An open stream stays open.
    CRNTestStream open("abc", 100);
    open.Open(RN_OPEN_MODE_READWRITE);
    // The array still holds the ten digits, so "abc" alone shows that a load replaces the content
    // instead of appending.
    array.ReadFrom(&open);
    EXPECT_EQ("abc", contentOf(array));
    EXPECT_TRUE(open.IsOpen());

    CRNTestStream empty("", 1);
    array.ReadFrom(&empty);
    EXPECT_EQ(0, array.GetLength());
    EXPECT_INVALID_PARAM(array.ReadFrom(nullptr));
}
