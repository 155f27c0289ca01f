// RNVariantType, the kind tag of a variant value.
#pragma once

#include <cstdint>

// The 32-bit tag of a CRNVariant. The script language names kinds 1 to 15 and 20 by
// their type keywords and stores these numbers in its images; a tag above 20 can be
// stored but holds nothing.
enum RNVariantType : int32_t
{
    RN_VARIANT_EMPTY = 0,
    RN_VARIANT_BOOL = 1,
    RN_VARIANT_CHAR = 2,
    RN_VARIANT_BYTE = 3,
    RN_VARIANT_SHORT = 4,
    RN_VARIANT_USHORT = 5,
    RN_VARIANT_INT = 6,
    RN_VARIANT_UINT = 7,
    RN_VARIANT_LONG = 8,
    RN_VARIANT_ULONG = 9,
    RN_VARIANT_INT64 = 10,
    RN_VARIANT_UINT64 = 11,
    RN_VARIANT_FLOAT = 12,
    RN_VARIANT_DOUBLE = 13,
    RN_VARIANT_STRING = 14,
    RN_VARIANT_BINARY = 15,
    RN_VARIANT_DATETIME = 16,
    RN_VARIANT_SOCKET_ADDRESS = 17,
    RN_VARIANT_XML_DOCUMENT = 18,
    RN_VARIANT_VARIANT_PTR = 19,
    RN_VARIANT_OBJECT = 20,
};
