// VorlBytes, the engine's byte string for keys, passwords, names and packets.
#pragma once

#include <cstdint>
#include <string>

#include "VorlResult.h"

// Owned bytes followed by one terminating zero byte that the length does not count.
class VorlBytes
{
public:
    VorlBytes();
    VorlBytes(const VorlBytes& other);
    VorlBytes(VorlBytes&& other) noexcept;
    ~VorlBytes();
    VorlBytes& operator=(const VorlBytes& other);
    VorlBytes& operator=(VorlBytes&& other) noexcept;

    void Clear();
    void Free();
    VorlResult Allocate(int32_t nCount);
    VorlResult Resize(int32_t nCount);
    VorlResult SetBytes(const unsigned char* pBytes, int32_t nCount);
    VorlResult Assign(const VorlBytes& other);
    void SetText(const char* szText);
    VorlResult SetString(const std::string* pText);
    // The bytes up to the first zero byte; an empty string leaves the output unchanged.
    void ToString(std::string* pOut) const;
    unsigned char* GetData() const { return m_pData; }
    int32_t GetLength() const { return m_nLength; }
    bool IsEmpty() const;
    bool Equals(const unsigned char* pBytes, int32_t nLength) const;
    bool Equals(const VorlBytes& other) const { return Equals(other.m_pData, other.m_nLength); }

private:
    unsigned char* m_pData;
    int32_t m_nLength;
};
