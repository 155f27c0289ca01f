// Tests of CRNScriptValue: its inline number cuts and text checks against the variant's own answers.
#include "RNScriptValue.h"

#include <gtest/gtest.h>

#include <cstring>

// Cutting bits to an integer kind gives what the kind's converting getter answers for
// them, and the mask keeps the bytes that the kind's setter stores.
TEST(RNScriptValueTest, CutsAndMasksAreTheVariantsAnswers)
{
    const uint64_t bits[] = {0,          1,          0x7F,        0x80,        0xFF,       0x100,
                             0x7FFF,     0x8000,     0xFFFF,      0x7FFFFFFF,  0x80000000, 0xFFFFFFFF,
                             0x100000000, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL, 0x123456789ABCDEF0ULL};
    for (const uint64_t n : bits)
    {
        CRNVariant value;
        value.SetUInt64(n);
        const struct
        {
            RNVariantType eKind;
            uint64_t nExpected;
        } cases[] = {
            {RN_VARIANT_CHAR, static_cast<uint64_t>(static_cast<int64_t>(value.AsChar()))},
            {RN_VARIANT_BYTE, value.AsByte()},
            {RN_VARIANT_SHORT, static_cast<uint64_t>(static_cast<int64_t>(value.AsShort()))},
            {RN_VARIANT_USHORT, value.AsUShort()},
            {RN_VARIANT_INT, static_cast<uint64_t>(static_cast<int64_t>(value.AsInt()))},
            {RN_VARIANT_UINT, value.AsUInt()},
            {RN_VARIANT_LONG, static_cast<uint64_t>(static_cast<int64_t>(value.AsLong()))},
            {RN_VARIANT_ULONG, value.AsULong()},
            {RN_VARIANT_INT64, static_cast<uint64_t>(value.AsInt64())},
            {RN_VARIANT_UINT64, value.AsUInt64()},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.nExpected, CRNScriptValue::CutTo(c.eKind, n)) << c.eKind << " " << n;
            CRNScriptValue stored;
            stored.SetWhole(c.eKind, n);
            CRNVariant set;
            set.ConvertTo(c.eKind, value);
            EXPECT_EQ(set.AsUInt64(), stored.AsUInt64()) << c.eKind << " " << n;
            EXPECT_EQ(c.nExpected & CRNScriptValue::MaskOf(c.eKind), stored.Low()) << c.eKind << " " << n;
        }
    }
}

// The zero byte test of texts finds a zero at every place, in texts of every short length.
TEST(RNScriptValueTest, ZeroBytesAreFoundAnywhere)
{
    char szBytes[24];
    for (RN_LONG nLength = 0; nLength <= 20; ++nLength)
    {
        for (RN_LONG nZero = -1; nZero < nLength; ++nZero)
        {
            for (RN_LONG i = 0; i < nLength; ++i)
                szBytes[i] = static_cast<char>(i == nZero ? 0 : i % 2 != 0 ? 0x01 : 0x80 + i);
            CRNString str(RN_ENCODING_UTF8);
            str.AppendBytes(szBytes, nLength);
            EXPECT_EQ(nZero >= 0, CRNScriptValue::HasZeroByte(str)) << nLength << " " << nZero;
        }
    }
}
