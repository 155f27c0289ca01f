// Host byte order and readers/writers of numbers stored in a chosen byte order.
#pragma once

#include <cstdint>
#include <cstring>

// Byte-order codes: 1 little-endian, 2 big-endian; any other value differs from the host.
#define RN_BYTE_ORDER_LITTLE 1
#define RN_BYTE_ORDER_BIG 2

// Inline, so that callers on hot paths fold it to a constant.
inline int RNGetHostByteOrder()
{
    const uint16_t nOne = 1;
    unsigned char bFirst;
    memcpy(&bFirst, &nOne, 1);
    return bFirst != 0 ? RN_BYTE_ORDER_LITTLE : RN_BYTE_ORDER_BIG;
}
// Copies nLength bytes, reversed when nOrder differs from the host order.
void RNConvertByteOrder(int nOrder, int nLength, const void* pSource, void* pTarget);

uint8_t RNReadUInt8(int nOrder, const void* pSource);
uint16_t RNReadUInt16(int nOrder, const void* pSource);
uint32_t RNReadUInt32(int nOrder, const void* pSource);
uint64_t RNReadUInt64(int nOrder, const void* pSource);
float RNReadFloat(int nOrder, const void* pSource);
double RNReadDouble(int nOrder, const void* pSource);

void RNWriteUInt16(uint16_t nValue, int nOrder, void* pTarget);
void RNWriteUInt32(uint32_t nValue, int nOrder, void* pTarget);
void RNWriteUInt64(uint64_t nValue, int nOrder, void* pTarget);
