// RNFuzzHex, the text of bytes as the fuzz targets name them in properties and records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Two upper-case hex digits a byte, no separator: as a MAC address is set and reported.
inline std::string RNFuzzHex(const uint8_t* pBytes, size_t nLength)
{
    std::string strText;
    char szDigits[3];
    for (size_t n = 0; n < nLength; ++n)
    {
        snprintf(szDigits, sizeof(szDigits), "%02X", pBytes[n]);
        strText += szDigits;
    }
    return strText;
}
