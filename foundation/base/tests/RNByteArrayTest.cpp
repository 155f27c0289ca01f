// Tests of CRNByteArray: allocation, range checks, writes, reads, comparison and stream loading.
#include "RNByteArray.h"

#include "RNException.h"
#include "RNStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Expects the statement to throw ERNInvalidParamException, and disposes of it.
#define EXPECT_INVALID_PARAM(statement)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        bool bThrown = false;                                                                                \
        try                                                                                                  \
        {                                                                                                    \
            statement;                                                                                       \
        }                                                                                                    \
        catch (ERNInvalidParamException * pException)                                                        \
        {                                                                                                    \
            bThrown = true;                                                                                  \
            EXPECT_STREQ("RNByteArray", pException->GetFileName().GetBuffer());                              \
            pException->Destroy();                                                                           \
        }                                                                                                    \
        EXPECT_TRUE(bThrown) << #statement;                                                                  \
    } while (false)

std::string contentOf(const CRNByteArray& array)
{
    const RN_BYTE* p = array.GetData();
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(array.GetLength())) : "";
}

// A stream over fixed bytes that hands them out in pieces of at most nPiece bytes.
class CPieceStream : public IRNStream
{
public:
    CPieceStream(const std::string& data, RN_SIZE_T nPiece) : m_data(data), m_nPiece(nPiece) {}
    CRNString GetClassName() const override { return CRNString("CPieceStream"); }
    void Open(RN_OPEN_MODE eMode) override
    {
        m_bOpen = true;
        m_nPosition = 0;
        m_eLastMode = eMode;
    }
    bool IsOpen() const override { return m_bOpen; }
    void Close() override { m_bOpen = false; }
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override
    {
        size_t n = m_data.size() - m_nPosition;
        n = std::min(n, static_cast<size_t>(std::min(nBufferSize, m_nPiece)));
        memcpy(pBuffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
        return static_cast<RN_SIZE_T>(n);
    }
    void Write(const RN_BYTE*, RN_SIZE_T) override {}
    void Flush() override {}
    void Seek(RN_SIZE_T nPosition) override { m_nPosition = static_cast<size_t>(nPosition); }
    RN_SIZE_T GetSize() override { return static_cast<RN_SIZE_T>(m_data.size()); }
    void Clear() override {}
    const char* GetTypeName() const override { return "Piece"; }
    void Destroy() override { delete this; }

    std::string m_data;
    RN_SIZE_T m_nPiece;
    size_t m_nPosition = 0;
    bool m_bOpen = false;
    RN_OPEN_MODE m_eLastMode = RN_OPEN_MODE_WRITE;
};
} // namespace

TEST(RNByteArrayTest, NewArrayIsEmpty)
{
    CRNByteArray array;
    EXPECT_EQ(nullptr, array.GetData());
    EXPECT_EQ(nullptr, array.GetPtr(0, 5));
    EXPECT_EQ(0, array.GetLength());
    EXPECT_EQ(0, array.GetCapacity());
    EXPECT_EQ(0, array.GetTextLength(0));
    EXPECT_FALSE(array.IsEqual("x", 0));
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
    array.Write(1, "XY", 2);
    EXPECT_EQ(5, array.GetLength());
    EXPECT_EQ("aXYde", contentOf(array));
    array.Write(4, "123", 3);
    EXPECT_EQ(7, array.GetLength());
    EXPECT_EQ("aXYd123", contentOf(array));
    array.Append("z", 1);
    EXPECT_EQ(8, array.GetLength());
    EXPECT_INVALID_PARAM(array.Append("z", 1));
    EXPECT_INVALID_PARAM(array.Write(0, nullptr, 0));
    EXPECT_INVALID_PARAM(array.Write(0, "a", -1));
    EXPECT_INVALID_PARAM(array.Write(-1, "a", 1));
    EXPECT_INVALID_PARAM(array.Write(6, "abc", 3));
    array.Write(8, "", 0);
    EXPECT_EQ("aXYd123z", contentOf(array));
}

TEST(RNByteArrayTest, AllocKeepsOrDropsContent)
{
    CRNByteArray array;
    array.Alloc(10);
    array.Append("abc", 3);
    array.Alloc(10);
    EXPECT_EQ(3, array.GetLength());
    EXPECT_EQ("abc", contentOf(array));
    array.Alloc(11);
    EXPECT_EQ(11, array.GetCapacity());
    EXPECT_EQ(0, array.GetLength());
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
    array.Append("ab\0de", 5);
    const RN_BYTE* pData = array.GetData();
    EXPECT_EQ(pData + 2, array.GetPtr(2, -1));
    EXPECT_EQ(pData + 5, array.GetPtr(5, 0));
    EXPECT_EQ(pData + 4, array.GetPtr(4, 1));
    EXPECT_INVALID_PARAM(array.GetPtr(4, 2));
    EXPECT_INVALID_PARAM(array.GetPtr(6, -1));
    EXPECT_INVALID_PARAM(array.GetPtr(-1, 1));
    EXPECT_INVALID_PARAM(array.GetTextLength(6));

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
    EXPECT_FALSE(array.IsEqual("ab", 2));
    CRNByteArray other;
    other.Write(0, "abc", 3);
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
    array.SetLength(8);
    EXPECT_EQ(std::string(8, '\0'), contentOf(array));
    CRNByteArray empty;
    empty.Clear();
    EXPECT_EQ(0, empty.GetCapacity());
}

TEST(RNByteArrayTest, ReadFromStream)
{
    // A closed stream is opened for reading and closed again; pieces are gathered whole.
    CPieceStream closed("0123456789", 3);
    CRNByteArray array;
    array.ReadFrom(&closed);
    EXPECT_EQ(10, array.GetLength());
    EXPECT_EQ(10, array.GetCapacity());
    EXPECT_EQ("0123456789", contentOf(array));
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(RN_OPEN_MODE_READ, closed.m_eLastMode);

    // An open stream stays open.
    CPieceStream open("abc", 100);
    open.Open(RN_OPEN_MODE_READWRITE);
    array.ReadFrom(&open);
    EXPECT_EQ("abc", contentOf(array));
    EXPECT_TRUE(open.IsOpen());

    CPieceStream empty("", 1);
    array.ReadFrom(&empty);
    EXPECT_EQ(0, array.GetLength());
    EXPECT_INVALID_PARAM(array.ReadFrom(nullptr));
}
