// CRNFuzzInput, a reader over a fuzzer's input that answers zeros and empty pieces once the bytes are spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CRNFuzzInput
{
public:
    CRNFuzzInput(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize), m_nAt(0) {}

    bool IsEmpty() const { return m_nAt >= m_nSize; }
    size_t Left() const { return m_nSize - m_nAt; }
    uint8_t Byte() { return IsEmpty() ? 0 : m_pData[m_nAt++]; }
    uint16_t Word()
    {
        uint16_t nHigh = Byte();
        return static_cast<uint16_t>(nHigh << 8 | Byte());
    }
    // Up to nLength bytes, fewer at the end of the input.
    std::vector<uint8_t> Bytes(size_t nLength)
    {
        if (nLength > Left())
            nLength = Left();
        std::vector<uint8_t> bytes(m_pData + m_nAt, m_pData + m_nAt + nLength);
        m_nAt += nLength;
        return bytes;
    }
    std::vector<uint8_t> Rest() { return Bytes(Left()); }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt;
};
