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
        copyBytes(m_pData + m_nLength, pBytes, nCount);
        m_nLength += nCount;
    }
    // Room for nCount more bytes past the end: where they go. Bytes written there belong
    // to the buffer once Commit counts them.
    unsigned char* AppendRoom(int32_t nCount)
    {
        if (nCount > m_nCapacity - m_nLength)
            grow(m_nLength + nCount);
        return m_pData + m_nLength;
    }
    // Adds nCount bytes written into the room of AppendRoom (at most that room).
    void Commit(int32_t nCount)
    {
        if (nCount > 0 && nCount <= m_nCapacity - m_nLength)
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

    // Copies nCount bytes; short runs without a library call, as most BER pieces are.
    static void copyBytes(unsigned char* pTo, const unsigned char* pFrom, int32_t nCount)
    {
        if (nCount > 16)
            std::memmove(pTo, pFrom, static_cast<size_t>(nCount));
        else if (nCount >= 8)
            copyHeadAndTail<uint64_t>(pTo, pFrom, nCount);
        else if (nCount >= 4)
            copyHeadAndTail<uint32_t>(pTo, pFrom, nCount);
        else
            for (int32_t i = 0; i < nCount; ++i)
                pTo[i] = pFrom[i];
    }
    // Copies sizeof(T) to twice sizeof(T) bytes as two words that may overlap.
    template <typename T>
    static void copyHeadAndTail(unsigned char* pTo, const unsigned char* pFrom, int32_t nCount)
    {
        T nHead;
        T nTail;
        std::memcpy(&nHead, pFrom, sizeof(T));
        std::memcpy(&nTail, pFrom + nCount - sizeof(T), sizeof(T));
        std::memcpy(pTo, &nHead, sizeof(T));
        std::memcpy(pTo + nCount - sizeof(T), &nTail, sizeof(T));
    }

    void assignBytes(const unsigned char* pBytes, int32_t nCount);
    void grow(int32_t nNeeded);
    bool isInline() const { return m_pData == m_aInline; }

    unsigned char* m_pData;
    int32_t m_nLength;
    int32_t m_nCapacity;
    unsigned char m_aInline[kInline];
};
