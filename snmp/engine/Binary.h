// Binary, the engine's owning byte buffer that every BER element and message is carried in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A byte buffer with value semantics. Positions and lengths are signed 32-bit as in the
// rest of the engine; no operation reads or writes outside the bytes it holds. Small
// buffers live inside the object, larger ones on the heap with room to grow.
class Binary
{
public:
    Binary();
    explicit Binary(int32_t nCount);
    Binary(int32_t nCount, unsigned char cFill);
    Binary(const unsigned char* pBytes, int32_t nCount);
    // A zero-terminated text; bExcludeZero 0 keeps the terminating zero byte in the buffer.
    Binary(const char* szText, int bExcludeZero);
    Binary(const Binary& other);
    Binary(Binary&& other) noexcept;
    virtual ~Binary();

    Binary& operator=(const Binary& other);
    Binary& operator=(Binary&& other) noexcept;
    Binary operator+(const Binary& other) const;
    Binary& operator+=(const Binary& other);

    int32_t GetLength() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }
    // The bytes, or null for an empty buffer.
    const unsigned char* GetData() const { return m_nLength > 0 ? m_pData : nullptr; }

    void SetAt(int32_t nPosition, unsigned char cByte);
    unsigned char GetAt(int32_t nPosition) const;
    // The byte, or the last byte at or past the end (0 for an empty buffer).
    unsigned char AtOrLast(int32_t nPosition) const;
    // The byte's address, or the last byte's at or past the end; null for an empty buffer.
    unsigned char* PointerAt(int32_t nPosition);
    void Resize(int32_t nCount);
    void SetShort(int32_t nPosition, uint16_t nValue, int bLittleEndian);
    void AppendByte(unsigned char cByte)
    {
        if (m_nLength >= m_nCapacity)
            grow(m_nLength + 1);
        m_pData[m_nLength++] = cByte;
    }
    void AppendShort(uint16_t nValue, int bLittleEndian);
    void AppendBytes(const unsigned char* pBytes, int32_t nCount)
    {
        if (pBytes == nullptr || nCount <= 0)
            return;
        if (nCount > m_nCapacity - m_nLength)
            grow(m_nLength + nCount);
        std::memmove(m_pData + m_nLength, pBytes, static_cast<size_t>(nCount));
        m_nLength += nCount;
    }
    Binary Left(int32_t nCount) const;
    Binary Right(int32_t nCount) const;
    // nStart must not be negative (a negative one is taken as 0).
    Binary Mid(int32_t nStart, int32_t nCount) const;
    // Makes room for nCount bytes in all without changing the contents.
    void Reserve(int32_t nCount);
    void Clear();

private:
    static const int32_t kInline = 24;

    void assignBytes(const unsigned char* pBytes, int32_t nCount);
    void grow(int32_t nNeeded);
    bool isInline() const { return m_pData == m_aInline; }

    unsigned char* m_pData;
    int32_t m_nLength;
    int32_t m_nCapacity;
    unsigned char m_aInline[kInline];
};
