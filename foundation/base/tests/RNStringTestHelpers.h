// Helpers of the string and encoding tests: a string's bytes, and UTF-16LE text from ASCII.
#pragma once

#include "RNString.h"

#include <string>

inline std::string bytesOf(const CRNString& str)
{
    return std::string(str.GetBuffer(), static_cast<size_t>(str.GetLength()));
}

// The ASCII text as UTF-16LE units, tagged 81.
inline CRNString wide81(const char* szAscii)
{
    CRNString str(RN_ENCODING_UTF16LE);
    for (const char* p = szAscii; *p; ++p)
    {
        const char unit[2] = {*p, 0};
        str.AppendBytes(unit, 2);
    }
    return str;
}
