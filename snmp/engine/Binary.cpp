// Binary: small buffers inside the object, larger ones on the heap, grown by doubling.
#include "Binary.h"

#include <cstdlib>
#include <utility>
#include <cstring>
#include <new>

// Keeps a run of bytes in m_aInline while 24 are enough and in a heap block after that; m_pData
// points at whichever is in use, and comparing it with m_aInline tells whether there is a block to
// free. Appending makes room through grow first and raises m_nLength after. Shrinking and clearing
// change m_nLength alone, so the room stays for reuse. The other constructors start from this
// empty state because Resize, assignBytes and the move assignment read the members they replace.
Binary::Binary() : m_pData(m_aInline), m_nLength(0), m_nCapacity(kInline)
{
}

Binary::Binary(int32_t nCount) : Binary()
{
    Resize(nCount);
}

Binary::Binary(int32_t nCount, unsigned char cFill) : Binary()
{
    if (nCount > 0)
    {
        Resize(nCount);
        std::memset(m_pData, cFill, static_cast<size_t>(nCount));
    }
}

Binary::Binary(const unsigned char* pBytes, int32_t nCount) : Binary()
{
    if (pBytes != nullptr)
        assignBytes(pBytes, nCount);
}

Binary::Binary(const char* szText, int bExcludeZero) : Binary()
{
    if (szText == nullptr)
        return;
    // The text "abc" gives 3 bytes with bExcludeZero set and 4 with it 0, the fourth being the
    // terminating zero.
    size_t nLength = std::strlen(szText) + (bExcludeZero != 0 ? 0 : 1);
    if (nLength > 0x7FFFFFFF)
        return;
    assignBytes(reinterpret_cast<const unsigned char*>(szText), static_cast<int32_t>(nLength));
}

Binary::Binary(const Binary& other) : Binary()
{
    assignBytes(other.m_pData, other.m_nLength);
}

Binary::Binary(Binary&& other) noexcept : Binary()
{
    *this = std::move(other);
}

Binary::~Binary()
{
    if (!isInline())
        std::free(m_pData);
}

Binary& Binary::operator=(const Binary& other)
{
    if (this != &other)
        assignBytes(other.m_pData, other.m_nLength);
    return *this;
}

Binary& Binary::operator=(Binary&& other) noexcept
{
    if (this == &other)
        return *this;
    // Inline bytes are part of the other object and cannot change hands, so they are copied. They
    // fit the 24 bytes every Binary has, so grow allocates nothing and cannot throw out of this
    // noexcept method.
    if (other.isInline())
        assignBytes(other.m_pData, other.m_nLength);
    else
    {
        if (!isInline())
            std::free(m_pData);
        m_pData = other.m_pData;
        m_nLength = other.m_nLength;
        m_nCapacity = other.m_nCapacity;
        // The other object goes back to its inline array, or its destructor would free the block
        // that now belongs here.
        other.m_pData = other.m_aInline;
        other.m_nCapacity = kInline;
    }
    other.m_nLength = 0;
    return *this;
}

Binary Binary::operator+(const Binary& other) const
{
    Binary result;
    result.Reserve(m_nLength + other.m_nLength);
    result.AppendBytes(m_pData, m_nLength);
    result.AppendBytes(other.m_pData, other.m_nLength);
    return result;
}

Binary& Binary::operator+=(const Binary& other)
{
    // Growing may move the heap block and free the old one while the source pointer still points
    // into it, so appending to itself works from a copy.
    if (this == &other)
    {
        Binary copy(other);
        AppendBytes(copy.m_pData, copy.m_nLength);
    }
    else
        AppendBytes(other.m_pData, other.m_nLength);
    return *this;
}

void Binary::SetAt(int32_t nPosition, unsigned char cByte)
{
    if (nPosition >= 0 && nPosition < m_nLength)
        m_pData[nPosition] = cByte;
}

unsigned char Binary::GetAt(int32_t nPosition) const
{
    // A position outside the buffer reads as 0, which looks the same as a stored zero byte.
    return nPosition >= 0 && nPosition < m_nLength ? m_pData[nPosition] : 0;
}

unsigned char Binary::AtOrLast(int32_t nPosition) const
{
    if (m_nLength == 0)
        return 0;
    if (nPosition < 0)
        nPosition = 0;
    return m_pData[nPosition < m_nLength ? nPosition : m_nLength - 1];
}

unsigned char* Binary::PointerAt(int32_t nPosition)
{
    if (m_nLength == 0)
        return nullptr;
    if (nPosition < 0)
        nPosition = 0;
    return m_pData + (nPosition < m_nLength ? nPosition : m_nLength - 1);
}

void Binary::Resize(int32_t nCount)
{
    if (nCount <= 0)
    {
        m_nLength = 0;
        return;
    }
    if (nCount > m_nLength)
    {
        grow(nCount);
        // The added bytes are cleared because they may hold leftovers: going from 5 bytes to 2 and
        // back to 5 gives zeros at positions 2 to 4, not the old content.
        std::memset(m_pData + m_nLength, 0, static_cast<size_t>(nCount - m_nLength));
    }
    m_nLength = nCount;
}

void Binary::SetShort(int32_t nPosition, uint16_t nValue, int bLittleEndian)
{
    // Both bytes must lie inside the buffer. With a length of 1 the limit is -1, so no position
    // passes.
    if (nPosition < 0 || nPosition > m_nLength - 2)
        return;
    unsigned char cHigh = static_cast<unsigned char>(nValue >> 8);
    unsigned char cLow = static_cast<unsigned char>(nValue & 0xFF);
    // 0x1234 is stored as 34 12 when bLittleEndian is set and as 12 34 otherwise.
    m_pData[nPosition] = bLittleEndian != 0 ? cLow : cHigh;
    m_pData[nPosition + 1] = bLittleEndian != 0 ? cHigh : cLow;
}

void Binary::AppendShort(uint16_t nValue, int bLittleEndian)
{
    grow(m_nLength + 2);
    // The length is raised before the write because SetShort refuses positions beyond the last two
    // counted bytes.
    m_nLength += 2;
    SetShort(m_nLength - 2, nValue, bLittleEndian);
}

Binary Binary::Left(int32_t nCount) const
{
    if (nCount <= 0)
        return Binary();
    return Binary(m_pData, nCount < m_nLength ? nCount : m_nLength);
}

Binary Binary::Right(int32_t nCount) const
{
    if (nCount <= 0)
        return Binary();
    int32_t nTaken = nCount < m_nLength ? nCount : m_nLength;
    return Binary(m_pData + (m_nLength - nTaken), nTaken);
}

Binary Binary::Mid(int32_t nStart, int32_t nCount) const
{
    if (nStart < 0)
        nStart = 0;
    if (nStart > m_nLength)
        nStart = m_nLength;
    int32_t nRest = m_nLength - nStart;
    // A negative count means the rest. With 10 bytes, a start of 7 and a count of 5, nRest is 3
    // and 3 bytes are returned.
    if (nCount < 0 || nCount > nRest)
        nCount = nRest;
    return Binary(m_pData + nStart, nCount);
}

void Binary::Reserve(int32_t nCount)
{
    grow(nCount);
}

void Binary::Clear()
{
    m_nLength = 0;
}

void Binary::assignBytes(const unsigned char* pBytes, int32_t nCount)
{
    if (pBytes == nullptr || nCount <= 0)
    {
        m_nLength = 0;
        return;
    }
    grow(nCount);
    std::memmove(m_pData, pBytes, static_cast<size_t>(nCount));
    m_nLength = nCount;
}

void Binary::grow(int32_t nNeeded)
{
    if (nNeeded <= m_nCapacity)
        return;
    // Doubled in 64 bits, as twice 0x40000000 does not fit in int32_t. From 24, a need of 25 gives
    // 48, while a need of 100 gives exactly 100.
    int64_t nCapacity = static_cast<int64_t>(m_nCapacity) * 2;
    if (nCapacity < nNeeded)
        nCapacity = nNeeded;
    if (nCapacity > 0x7FFFFFFF)
        nCapacity = 0x7FFFFFFF;
    unsigned char* pNew;
    if (isInline())
    {
        // The inline array did not come from malloc, so realloc cannot take it; the first heap
        // block is filled by hand.
        pNew = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(nCapacity)));
        if (pNew != nullptr && m_nLength > 0)
            std::memcpy(pNew, m_pData, static_cast<size_t>(m_nLength));
    }
    else
        pNew = static_cast<unsigned char*>(std::realloc(m_pData, static_cast<size_t>(nCapacity)));
    // Thrown before any member changes. A failed realloc leaves the old block in place, so the
    // buffer keeps its content.
    if (pNew == nullptr)
        throw std::bad_alloc();
    m_pData = pNew;
    m_nCapacity = static_cast<int32_t>(nCapacity);
}
