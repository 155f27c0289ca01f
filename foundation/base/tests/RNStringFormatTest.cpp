// Tests of CRNString's number, truth-value and hex parsing and formatting, and of trimming.
#include "RNString.h"
#include "RNStringTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// One sign may lead, and the rest may be digits, dots and commas in any number. The check is on
// characters, not on value: "-" passes without a digit and "1.2.3" with two dots.
TEST(RNStringFormatTest, IsNumeric)
{
    const struct
    {
        const char* szText;
        bool bNumeric;
    } cases[] = {
        {"-12.5", true}, {"1-2", false}, {"-", true},     {"1,234.5", true}, {"1.2.3", true}, {"+7", true},
        {" 1", false},   {"1e5", false}, {"0x10", false}, {"12abc", false},  {"++1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bNumeric, CRNString(c.szText).IsNumeric()) << c.szText;
    EXPECT_FALSE(CRNString().IsNumeric());
    // A string that was emptied counts as numeric while one that never held text does not, so
    // IsNumeric cannot serve as a test for empty.
    CRNString strEmptied("1");
    strEmptied.Empty();
    EXPECT_TRUE(strEmptied.IsNumeric());
}

TEST(RNStringFormatTest, IntegerParsing)
{
    // Each text is read as four types. A minus sign wraps in the unsigned ones: "-5" gives
    // 4294967296 - 5 = 4294967291 in 32 bits. A value too large for the type stops at its limit
    // instead.
    const struct
    {
        const char* szText;
        RN_LONG nInt;
        RN_ULONG nUInt;
        int64_t nInt64;
        uint64_t nUInt64;
    } cases[] = {
        {"42", 42, 42u, 42, 42u},
        {"-5", -5, 4294967291u, -5, 18446744073709551611u},
        {"+8", 8, 8u, 8, 8u},
        {"1,234", 1, 1u, 1, 1u},
        {"1.9", 1, 1u, 1, 1u},
        {"-", 0, 0u, 0, 0u},
        {"-1", -1, 4294967295u, -1, 18446744073709551615u},
        // 32-bit results on every build: the C library's saturation at the type's limits.
        {"2147483647", 2147483647, 2147483647u, 2147483647, 2147483647u},
        {"2147483648", 2147483647, 2147483648u, 2147483648LL, 2147483648u},
        {"-2147483648", INT32_MIN, 2147483648u, -2147483648LL, 18446744071562067968u},
        {"-2147483649", INT32_MIN, 2147483647u, -2147483649LL, 18446744071562067967u},
        {"4294967296", 2147483647, 4294967295u, 4294967296LL, 4294967296u},
        {"99999999999999999999", 2147483647, 4294967295u, INT64_MAX, UINT64_MAX},
        {"-99999999999999999999", INT32_MIN, 4294967295u, INT64_MIN, UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        CRNString str(c.szText);
        // The default 7 is no expected value in the table, so a wrongly refused text would show.
        // Even "-" is accepted and gives 0, and "1,234" stops at the comma and gives 1.
        EXPECT_EQ(c.nInt, str.ToInt(7)) << c.szText;
        EXPECT_EQ(c.nUInt, str.ToUInt(7)) << c.szText;
        EXPECT_EQ(c.nInt64, str.ToInt64(7)) << c.szText;
        EXPECT_EQ(c.nUInt64, str.ToUInt64(7)) << c.szText;
    }
    // The text is judged as a whole before it is parsed: "12abc" gives the default, not the 12
    // that the C library would read from its start.
    for (const char* szBad : {"12abc", "", " 1", "abc"})
    {
        CRNString str(szBad);
        EXPECT_EQ(7, str.ToInt(7)) << szBad;
        EXPECT_EQ(7u, str.ToUInt(7)) << szBad;
        EXPECT_EQ(7, str.ToInt64(7)) << szBad;
        EXPECT_EQ(7u, str.ToUInt64(7)) << szBad;
        EXPECT_EQ(7.5, str.ToDouble(7.5)) << szBad;
    }
    EXPECT_EQ(7, CRNString().ToInt(7));
    // Other encodings are parsed in their ASCII form.
    EXPECT_EQ(-12, wide81("-12").ToInt(7));
    // Text tagged with encoding 1 gets no ASCII form, so even plain digits give the default.
    EXPECT_EQ(7, CRNString("12", 1).ToInt(7));
}

TEST(RNStringFormatTest, DoubleParsing)
{
    // Parsing stops at the first character that cannot continue the number: "1,5" gives 1.0 and
    // "1.2.3" gives 1.2. A lone "-" gives 0.0 and not the default 9.0.
    const struct
    {
        const char* szText;
        double dValue;
    } cases[] = {{"1.5", 1.5}, {"1,5", 1.0}, {"-0.25", -0.25}, {".5", 0.5}, {"-", 0.0}, {"1.2.3", 1.2}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.dValue, CRNString(c.szText).ToDouble(9.0)) << c.szText;
    EXPECT_DOUBLE_EQ(2.5, wide81("2.5").ToDouble(9.0));
}

TEST(RNStringFormatTest, ToBool)
{
    // The words true and false count in any case, then numbers by their whole part: "0.5" is read
    // as 0 and so is false. Other text gives the default, which is why "yes" and "" appear with
    // both defaults.
    const struct
    {
        const char* szText;
        bool bDefault;
        bool bExpected;
    } cases[] = {
        {"TRUE", false, true}, {"true", false, true}, {"False", true, false}, {"yes", true, true},
        {"yes", false, false}, {"2", false, true},    {"0", true, false},     {"", true, true},
        {"", false, false},    {"-1", false, true},   {"0.5", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bExpected, CRNString(c.szText).ToBool(c.bDefault)) << c.szText << " " << c.bDefault;
}

TEST(RNStringFormatTest, HexToBytes)
{
    // nSize is the room offered and nResult the count of bytes written, or 0 on failure; bytes is
    // the whole buffer afterwards, with the unused end set to zero. An odd number of digits gets a
    // leading "0": "ABC" becomes 0A BC. A lower-case "0x" is skipped, while "0X" is not.
    const struct
    {
        const char* szText;
        RN_LONG nSize;
        RN_LONG nResult;
        std::string bytes;
    } cases[] = {
        {"1A2B", 4, 2, std::string("\x1A\x2B\0\0", 4)},
        {"ABC", 4, 2, std::string("\x0A\xBC\0\0", 4)},
        {"0x1", 4, 1, std::string("\x01\0\0\0", 4)},
        {"0x0102", 4, 2, std::string("\x01\x02\0\0", 4)},
        {"0X1F", 4, 0, std::string("\0\0\0\0", 4)},
        {"0x", 4, 0, std::string("\0\0\0\0", 4)},
        {"12345678", 2, 2, std::string("\x12\x34", 2)},
        {"abcdef", 3, 3, std::string("\xAB\xCD\xEF", 3)},
        // A bad digit ends with 0; bytes already written stay.
        {"12G4", 4, 0, std::string("\x12\0\0\0", 4)},
        // The digits before the first character that is none decide whether a "0" leads.
        {"0026AB010203 ", 6, 6, std::string("\x00\x26\xAB\x01\x02\x03", 6)},
        {"0026AB010203 ", 8, 0, std::string("\x00\x26\xAB\x01\x02\x03\0\0", 8)},
        {"0102z", 4, 0, std::string("\x01\x02\0\0", 4)},
        {"123z4", 4, 0, std::string("\x01\x23\0\0", 4)},
        {"0x123 ", 4, 0, std::string("\x01\x23\0\0", 4)},
        {"1z", 1, 1, std::string("\x01", 1)},
        {"z12", 2, 0, std::string("\0\0", 2)},
        {"", 2, 0, std::string("\0\0", 2)},
    };
    for (const auto& c : cases)
    {
        RN_BYTE aBuffer[12];
        // The fill differs from zero, so the zeros expected after the result must have been
        // written by the call. The buffer has to stay larger than the largest nSize, since the
        // byte behind it is read below.
        memset(aBuffer, 0xEE, sizeof(aBuffer));
        // Reading stops when the room is full, so a bad character behind that point does no harm:
        // "0026AB010203 " gives 6 with room for 6, but 0 with room for 8, where the space is
        // reached.
        EXPECT_EQ(c.nResult, CRNString(c.szText).HexToBytes(aBuffer, c.nSize)) << c.szText;
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(aBuffer), static_cast<size_t>(c.nSize)))
            << c.szText;
        // The byte just past nSize must still hold the fill, which shows that the call kept to its
        // room.
        EXPECT_EQ(0xEE, aBuffer[c.nSize]) << c.szText;
    }
    RN_BYTE nByte = 0;
    EXPECT_TRUE(CRNString("7f").HexToByte(&nByte));
    EXPECT_EQ(0x7F, nByte);
    EXPECT_FALSE(CRNString("zz").HexToByte(&nByte));
    RN_BYTE aDest[4];
    RN_BYTE aScratch[4];
    // The two bytes 0A BC land at the end of the four and zeros fill the front, as a big-endian
    // number needs. The scratch buffer is given the same size as the target.
    EXPECT_TRUE(wide81("ABC").HexToBytesRightAligned(aDest, aScratch, 4));
    EXPECT_EQ(std::string("\0\0\x0A\xBC", 4), std::string(reinterpret_cast<char*>(aDest), 4));
    EXPECT_FALSE(CRNString("").HexToBytesRightAligned(aDest, aScratch, 4));
}

TEST(RNStringFormatTest, HexToUInt32)
{
    // The value is made from at most four bytes, the first being the highest: "1A" is 26. Nine
    // digits get a leading "0" and become 01 23 45 67 89, of which the first four bytes give
    // 0x01234567.
    const struct
    {
        const char* szText;
        bool bResult;
        RN_ULONG nValue;
    } cases[] = {
        {"1A", true, 26},
        {"FF", true, 255},
        {"G1", false, 0},
        {"0x10", true, 16},
        {"deadBEEF", true, 0xDEADBEEF},
        {"123456789", true, 0x01234567},
        {"", false, 0},
        {"0x", false, 0},
    };
    for (const auto& c : cases)
    {
        // Starting at 99 shows that a failed call still writes the target and sets it to 0.
        RN_ULONG nValue = 99;
        EXPECT_EQ(c.bResult, CRNString(c.szText).HexToUInt32(&nValue)) << c.szText;
        EXPECT_EQ(c.nValue, nValue) << c.szText;
    }
}

TEST(RNStringFormatTest, HexFormatting)
{
    const RN_BYTE aBytes[] = {0x01, 0xAB};
    CRNString str("old");
    str.FormatHex(aBytes, 2, false);
    EXPECT_EQ("01ab", bytesOf(str));
    str.FormatHex(aBytes, 2, true);
    EXPECT_EQ("01AB", bytesOf(str));
    // Zero bytes must clear the string, not leave the "01AB" of the call before.
    str.FormatHex(aBytes, 0, true);
    EXPECT_EQ("", bytesOf(str));
    str.FormatHexByte(0x0F, false);
    EXPECT_EQ("0f", bytesOf(str));
    // The second argument picks the byte order: with 2 the highest byte comes first, so 16 gives
    // 00000010; with 1 the lowest comes first, giving 10000000.
    str.FormatHexUInt32(16, 2, true);
    EXPECT_EQ("00000010", bytesOf(str));
    str.FormatHexUInt32(16, 1, true);
    EXPECT_EQ("10000000", bytesOf(str));
    str.FormatHexUInt32(0xDEADBEEF, 2, false);
    EXPECT_EQ("deadbeef", bytesOf(str));
}

TEST(RNStringFormatTest, NumberFormatting)
{
    CRNString str;
    const struct
    {
        int64_t nValue;
        const char* szText;
    } signedCases[] = {{0, "0"}, {-5, "-5"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : signedCases)
    {
        // The table holds int64_t, and each of its values fits RN_LONG, so the cast loses nothing.
        str.FormatInt(static_cast<RN_LONG>(c.nValue));
        EXPECT_EQ(c.szText, bytesOf(str));
    }
    str.FormatUInt(4294967295u);
    EXPECT_EQ("4294967295", bytesOf(str));
    // The smallest value is the hard one: its positive counterpart does not fit int64_t, so its
    // sign cannot simply be turned.
    str.FormatInt64(INT64_MIN);
    EXPECT_EQ("-9223372036854775808", bytesOf(str));
    str.FormatInt64(INT64_MAX);
    EXPECT_EQ("9223372036854775807", bytesOf(str));
    str.FormatUInt64(UINT64_MAX);
    EXPECT_EQ("18446744073709551615", bytesOf(str));
    str.FormatBool(true);
    EXPECT_EQ("true", bytesOf(str));
    str.FormatBool(false);
    EXPECT_EQ("false", bytesOf(str));
}

TEST(RNStringFormatTest, DoubleFormatting)
{
    // Python's "%f" of each value with the trailing zeros taken off, one decimal kept.
    const struct
    {
        // Six decimals are the limit before zeros are cut: 2 is "2.000000" and becomes "2.0", and
        // 0.0000001 is "0.000000" and becomes "0.0".
        double dValue;
        const char* szText;
    } cases[] = {
        {1.5, "1.5"},
        {2, "2.0"},
        {100, "100.0"},
        {0.1, "0.1"},
        {0.0000001, "0.0"},
        {-3.25, "-3.25"},
        {1234.5678, "1234.5678"},
        {1e20, "100000000000000000000.0"},
        {123456789.125, "123456789.125"},
    };
    CRNString str;
    for (const auto& c : cases)
    {
        str.FormatDouble(c.dValue);
        EXPECT_EQ(c.szText, bytesOf(str)) << c.dValue;
    }
    // Values too long for a small buffer still format whole.
    str.FormatDouble(1e300);
    // 1e300 has 301 digits before the point, and ".0" makes 303.
    EXPECT_EQ(303, str.GetLength());
    // The digits are those of the exact value of the nearest double, which is why they do not stay
    // zero after the leading 1.
    EXPECT_EQ("1000000000000000052504760255204420", bytesOf(str.Mid(0, 34)));
    EXPECT_EQ(".0", bytesOf(str.MidFrom(301)));
}

TEST(RNStringFormatTest, FormattingIntoOtherEncodings)
{
    CRNString strWide(81);
    strWide.FormatInt(-12);
    // Encoding 81 uses two bytes for each of these characters, the low one first. The literal is
    // split because "\0" followed by "1" would be read as one octal escape, and the length 6 is
    // given because of the zeros inside.
    EXPECT_EQ(std::string("-\0"
                          "1\0"
                          "2\0",
                          6),
              bytesOf(strWide));
    EXPECT_EQ(81, strWide.GetEncoding());
    // An encoding that cannot be converted to leaves the string empty and tagged -2.
    CRNString strLatin1("abc", 1);
    // The text from before goes as well: neither "abc" nor "5" is left.
    strLatin1.FormatInt(5);
    EXPECT_EQ(0, strLatin1.GetLength());
    EXPECT_EQ(RN_ENCODING_NONE, strLatin1.GetEncoding());
}

TEST(RNStringFormatTest, Trim)
{
    // Spaces, tabs, carriage returns and line feeds go from the ends, while the space inside "a b"
    // stays. The two bytes of the UTF-8 letter are above 0x7F and must not be taken for white
    // space on either side.
    const struct
    {
        const char* szText;
        const char* szLeft;
        const char* szRight;
        const char* szBoth;
    } cases[] = {
        {"  ab  \t", "ab  \t", "  ab", "ab"},
        {"ab", "ab", "ab", "ab"},
        {"  ", "", "", ""},
        {"\r\na b\n", "a b\n", "\r\na b", "a b"},
        {"\xC3\xA9 ", "\xC3\xA9 ", "\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        // Trimming changes the string itself, so each of the three ways starts from a fresh copy.
        CRNString strLeft(c.szText);
        strLeft.TrimLeft();
        EXPECT_EQ(c.szLeft, bytesOf(strLeft)) << c.szText;
        CRNString strRight(c.szText);
        strRight.TrimRight();
        EXPECT_EQ(c.szRight, bytesOf(strRight)) << c.szText;
        CRNString strBoth(c.szText);
        strBoth.Trim();
        EXPECT_EQ(c.szBoth, bytesOf(strBoth)) << c.szText;
        EXPECT_EQ(72, strBoth.GetEncoding());
    }
    // Trimming an empty string tagged 0 leaves it tagged 72, by the rule of Mid.
    CRNString strAscii(0);
    strAscii.Trim();
    EXPECT_EQ(72, strAscii.GetEncoding());
    // Other encodings trim their UTF-8 form and keep their id.
    CRNString strWide = wide81(" ab ");
    strWide.Trim();
    // Two characters of two bytes each remain, so the result was turned back from UTF-8 into
    // encoding 81.
    EXPECT_EQ(std::string("a\0b\0", 4), bytesOf(strWide));
    EXPECT_EQ(81, strWide.GetEncoding());
    CRNString strLatin1(" a ", 1);
    // Encoding 1 cannot take the way through UTF-8, so the trim drops the text and the tag, as
    // FormatInt does above. Calling Trim on such a string loses its content.
    strLatin1.Trim();
    EXPECT_EQ(0, strLatin1.GetLength());
    EXPECT_EQ(RN_ENCODING_NONE, strLatin1.GetEncoding());
}
