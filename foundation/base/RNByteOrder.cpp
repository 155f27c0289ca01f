// Byte-order conversion over raw bytes.
#include "RNByteOrder.h"

#include <cstring>

namespace
{
// Reading through a local T lets pSource have any alignment. With T at most 8 bytes here, the
// conversion stays in its stack buffer.
template <typename T> T readValue(int nOrder, const void* pSource)
{
    T value;
    RNConvertByteOrder(nOrder, sizeof(T), pSource, &value);
    return value;
}
} // namespace

void RNConvertByteOrder(int nOrder, int nLength, const void* pSource, void* pTarget)
{
    // Nothing is written for a zero or negative length, which also keeps a negative value from
    // turning into a huge size_t in the calls below.
    if (nLength <= 0)
        return;
    const unsigned char* src = static_cast<const unsigned char*>(pSource);
    unsigned char* dst = static_cast<unsigned char*>(pTarget);
    if (nOrder == RNGetHostByteOrder())
    {
        // memmove, because source and target may overlap or be the same bytes.
        memmove(dst, src, nLength);
        return;
    }
    // Reverse through a temporary so that source and target may be the same bytes.
    unsigned char tmp[16];
    // Only lengths above 16 go to the heap; a failed allocation throws before pTarget is touched.
    unsigned char* buf = nLength <= 16 ? tmp : new unsigned char[nLength];
    // For nLength 4, the bytes 12 34 56 78 become 78 56 34 12.
    for (int i = 0; i < nLength; ++i)
        buf[nLength - 1 - i] = src[i];
    memcpy(dst, buf, nLength);
    if (buf != tmp)
        delete[] buf;
}

// A single byte has no order, so the order argument is ignored.
uint8_t RNReadUInt8(int, const void* pSource)
{
    return *static_cast<const uint8_t*>(pSource);
}

uint16_t RNReadUInt16(int nOrder, const void* pSource)
{
    return readValue<uint16_t>(nOrder, pSource);
}

uint32_t RNReadUInt32(int nOrder, const void* pSource)
{
    return readValue<uint32_t>(nOrder, pSource);
}

uint64_t RNReadUInt64(int nOrder, const void* pSource)
{
    return readValue<uint64_t>(nOrder, pSource);
}

float RNReadFloat(int nOrder, const void* pSource)
{
    return readValue<float>(nOrder, pSource);
}

double RNReadDouble(int nOrder, const void* pSource)
{
    return readValue<double>(nOrder, pSource);
}

void RNWriteUInt16(uint16_t nValue, int nOrder, void* pTarget)
{
    RNConvertByteOrder(nOrder, sizeof(nValue), &nValue, pTarget);
}

void RNWriteUInt32(uint32_t nValue, int nOrder, void* pTarget)
{
    RNConvertByteOrder(nOrder, sizeof(nValue), &nValue, pTarget);
}

void RNWriteUInt64(uint64_t nValue, int nOrder, void* pTarget)
{
    RNConvertByteOrder(nOrder, sizeof(nValue), &nValue, pTarget);
}
