// Tests of Asn1: integer, length and OID encodings, refused lengths, element walking.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Asn1.h"
#include "FakeAgent.h"

namespace
{
std::string hex(const Binary& b)
{
    return fake::toHex(fake::Bytes(b.GetData(), b.GetData() + b.GetLength()));
}

// n octets 00, each after a space.
std::string zeros(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " 00";
    return out;
}

std::string repeated(const std::string& strPart, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += strPart;
    return out;
}

Binary bytes(const std::string& strHex)
{
    fake::Bytes b = fake::fromHex(strHex);
    return Binary(b.data(), static_cast<int32_t>(b.size()));
}
}

TEST(Asn1Test, IntegersInTheirMinimalForm)
{
    const struct
    {
        int64_t nValue;
        const char* szContents;
    } rows[] = {{0, "00"},         {127, "7F"},         {128, "00 80"},       {255, "00 FF"},
                {256, "01 00"},    {-1, "FF"},          {-128, "80"},         {-129, "FF 7F"},
                {2147483647, "7F FF FF FF"}, {-2147483647 - 1, "80 00 00 00"}};
    for (const auto& row : rows)
    {
        Asn1 element(2, Asn1::kUniversal, 0);
        element.SetInt64(row.nValue);
        EXPECT_EQ(row.szContents, hex(element.GetValue())) << row.nValue;
        EXPECT_EQ(row.nValue, element.ToInt64());
        // The whole INTEGER element as the message builders append it.
        Binary appended(3, 0xEE);
        Asn1::AppendInteger(appended, row.nValue);
        EXPECT_EQ(hex(element.Encode()), hex(appended.Mid(3, -1))) << row.nValue;
        EXPECT_EQ(appended.GetLength() - 3, Asn1::IntegerLength(row.nValue)) << row.nValue;
        if (row.nValue >= INT32_MIN && row.nValue <= INT32_MAX)
        {
            EXPECT_EQ(static_cast<int32_t>(row.nValue), Asn1(static_cast<int32_t>(row.nValue)).ToInt());
        }
    }
    // Unsigned values take one octet more when their top bit is set, and read back.
    Asn1 counter = Asn1::MakeUnsigned(4294967295u, 1, Asn1::kApplication);
    EXPECT_EQ("41 05 00 FF FF FF FF", hex(counter.Encode()));
    EXPECT_EQ(-1, counter.ToInt());
    Asn1 counter64(0xFFFFFFFFu, 0xFFFFFFFFu, 6, Asn1::kApplication);
    EXPECT_EQ(9, counter64.GetValue().GetLength());
    EXPECT_EQ(-1, counter64.ToInt64());
    EXPECT_EQ(0, Asn1(2, Asn1::kUniversal, 0).ToInt());
}

TEST(Asn1Test, LengthOctets)
{
    const struct
    {
        int32_t nLength;
        const char* szHeader;
    } rows[] = {{127, "04 7F"}, {128, "04 81 80"}, {256, "04 82 01 00"}, {65536, "04 83 01 00 00"}};
    for (const auto& row : rows)
    {
        Asn1 element(Binary(row.nLength), 4, Asn1::kUniversal, 0);
        Binary encoded = element.Encode();
        EXPECT_EQ(row.szHeader, hex(encoded.Left(encoded.GetLength() - row.nLength)));
        Asn1 decoded(encoded);
        EXPECT_EQ(row.nLength, decoded.GetValue().GetLength());
    }
    // A length may be written in more octets than it needs (X.690 8.1.3.5), also in more
    // than four when the value fits 32 bits; each form reads as the same element.
    for (const char* szForm : {"04 01", "04 81 01", "04 82 00 01", "04 84 00 00 00 01", "04 85 00 00 00 00 01",
                               "04 88 00 00 00 00 00 00 00 01"})
    {
        Asn1 decoded(bytes(std::string(szForm) + " 41 42"));
        EXPECT_EQ(4, decoded.GetTagNumber()) << szForm;
        EXPECT_EQ("A", decoded.ToText()) << szForm;
        // Inside an element whose own length takes five octets, before octets that are not its.
        char aOuter[8];
        std::snprintf(aOuter, sizeof(aOuter), "%02X ", static_cast<unsigned>((std::strlen(szForm) + 1) / 3 + 1));
        Asn1 outer(bytes(std::string("30 85 00 00 00 00 ") + aOuter + szForm + " 41 42"));
        EXPECT_EQ(1, outer.GetElementCount()) << szForm;
        EXPECT_EQ("A", outer.GetElement(0).ToText()) << szForm;
    }
    // High tag numbers go in base 128 after 0x1F.
    Asn1 high(Binary(), 200, Asn1::kContext, 1);
    EXPECT_EQ("BF 81 48 00", hex(high.Encode()));
    EXPECT_EQ(200, Asn1(high.Encode()).GetTagNumber());
    // The length told beforehand is the length written, for every tag number.
    for (int32_t nTag : {0, 30, 31, 127, 128, 0x7FFFFFFF, -1})
        for (int32_t nLength : {0, 127, 128, 300})
        {
            Asn1 element(Binary(nLength), nTag, Asn1::kContext, 0);
            EXPECT_EQ(element.Encode().GetLength(), element.EncodedLength()) << nTag << " " << nLength;
            EXPECT_EQ(element.EncodedLength() - nLength, Asn1::HeaderLength(nTag, nLength)) << nTag;
        }
}

TEST(Asn1Test, RefusesLengthsPastTheDataAndOverlongLengthForms)
{
    // A length past the remaining bytes, one above 32 bits, a length read as unsigned that
    // would be negative as signed, the reserved form FF and cut-off headers all decode empty.
    const char* rows[] = {"30 81 C8 02 01 00",          "04 85 01 00 00 00 01 41", "04 84 FF FF FF FF 41",
                          "04 84 80 00 00 00 41",       "04 83 01 00",             "04",
                          "1F 81",                      "BF 81 81 81 81 81 01 00", "04 FF 00",
                          "02 05 00 00 00",             "04 86 00 00 00 00 00 41"};
    for (const char* row : rows)
        EXPECT_TRUE(Asn1(bytes(row)).IsEmpty()) << row;
    // A sequence whose second element claims more than is left has one element only,
    // and the walk never steps back or past the end.
    Asn1 sequence(bytes("30 08 02 01 05 04 7F 41 42 43"));
    EXPECT_EQ(1, sequence.GetElementCount());
    EXPECT_EQ(5, sequence.GetElement(0).ToInt());
    EXPECT_TRUE(sequence.GetElement(1).IsEmpty());
    // Octets after the element are ignored.
    EXPECT_EQ(1, Asn1(bytes("02 01 07 FF FF")).GetValue().GetLength());
}

TEST(Asn1Test, IndefiniteLengthToItsEndOfContents)
{
    Asn1 element(bytes("30 80 02 01 01 30 80 04 01 41 00 00 00 00 FF"));
    EXPECT_EQ(1, element.GetIndefinite());
    ASSERT_EQ(2, element.GetElementCount());
    EXPECT_EQ(1, element.GetElement(0).ToInt());
    Asn1 inner = element.GetElement(1);
    EXPECT_EQ(1, inner.GetIndefinite());
    EXPECT_EQ("A", inner.GetElement(0).ToText());
    EXPECT_EQ("30 80 02 01 01 30 80 04 01 41 00 00 00 00", hex(element.Encode()));
    // Without its end-of-contents octets, or nested without end, it is refused.
    EXPECT_TRUE(Asn1(bytes("30 80 02 01 01")).IsEmpty());
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "30 80 ";
    EXPECT_TRUE(Asn1(bytes(deep)).IsEmpty());
    EXPECT_TRUE(Asn1(bytes("04 80 00 00")).IsEmpty());
}

TEST(Asn1Test, ObjectIdentifiersBothWays)
{
    const struct
    {
        const char* szText;
        const char* szContents;
    } rows[] = {{"1.3.6.1.2.1.1.1.0", "2B 06 01 02 01 01 01 00"},
                {"1.3.128", "2B 81 00"},
                {"1.3.16383", "2B FF 7F"},
                {"1.3.4294967295", "2B 8F FF FF FF 7F"},
                {"1.3", "2B"},
                {"2.5.4", "55 04"},
                // The first two arcs are one sub-identifier, 40 X + Y, in base 128. Published
                // encodings: the examples of X.690 8.19.5 (2.999.3, and 2.100.3 of its earlier
                // editions), and identifiers whose DER form the PKIX and LDAP RFCs list.
                {"2.999", "88 37"},
                {"2.999.3", "88 37 03"},
                {"2.100.3", "81 34 03"},
                {"2.5.4.3", "55 04 03"},
                {"2.16.840.1.101.3.4.2.1", "60 86 48 01 65 03 04 02 01"},
                {"1.2.840.113549", "2A 86 48 86 F7 0D"},
                {"0.9.2342.19200300.100.1.25", "09 92 26 89 93 F2 2C 64 01 19"},
                {"0.39", "27"},
                {"1.0", "28"},
                {"1.39", "4F"},
                {"2.0", "50"},
                {"2.47", "7F"},
                {"2.48", "81 00"},
                {"2.4294967215", "8F FF FF FF 7F"},
                {"1.3.6.1.4.1.4294967295", "2B 06 01 04 01 8F FF FF FF 7F"}};
    for (const auto& row : rows)
    {
        Asn1 element(row.szText, 6, Asn1::kUniversal);
        EXPECT_EQ(row.szContents, hex(element.GetValue())) << row.szText;
        EXPECT_EQ(row.szText, element.OidToText());
        const Binary& contents = element.ValueRef();
        EXPECT_TRUE(Asn1::OidEqualsText(contents.GetData(), contents.GetLength(), row.szText, std::strlen(row.szText)))
            << row.szText;
        char aOut[64];
        int32_t nChars = Asn1::OidToChars(contents.GetData(), contents.GetLength(), aOut, sizeof aOut);
        EXPECT_EQ(row.szText, std::string(aOut, nChars > 0 ? static_cast<size_t>(nChars) : 0));
    }
    // Contents equal a text only where their text is exactly that text.
    const struct
    {
        const char* szContents;
        std::string strText;
        bool bEqual;
    } compared[] = {{"2B 06 01", "1.3.6.1", true},
                    {"2B 06 81", "1.3.6.128", false},
                    {"2B 06 81", "1.3.6.1", false},
                    {"78", "2.40", true},
                    {"78", "3.0", false},
                    {"88 37 01", "2.999.1", true},
                    {"88 37 01", "3.16.55.1", false},
                    {"2B 06 01", "1.3.6.01", false},
                    {"2B 06 01", "1.3.6.1.", false},
                    {"2B 06 01", "1.3.6", false},
                    {"2B 06 01", "1.3.6.1.0", false},
                    {"2B 06 01", "1.3.6.2", false},
                    {"2B 06 01", "1.3.6.12", false},
                    {"2B 00 07", "1.3.05.7", false},
                    {"2B 0A 7F", "1.3.10.127", true},
                    {"2B 06 01", std::string("1.3.6.1\0", 8), false},
                    {"2B 00", "1.3.4294967296", false},
                    {"2B 8F FF FF FF 7F", "1.3.4294967295", true},
                    {"2B 90 80 80 80 00", "1.3.0", false},
                    {"2B", "1.03", false},
                    {"2B", "1.3", true},
                    {"", "", false}};
    for (const auto& row : compared)
    {
        Binary contents = bytes(row.szContents);
        EXPECT_EQ(row.bEqual, Asn1::OidEqualsText(contents.GetData(), contents.GetLength(), row.strText.data(),
                                                  row.strText.size()))
            << row.szContents << " " << row.strText;
        if (contents.GetLength() > 0 && Asn1::OidContentsToText(contents.GetData(), contents.GetLength()) == row.strText)
        {
            EXPECT_TRUE(row.bEqual) << row.strText;
        }
    }
    // Long texts encode inside the room their length gives, with as many octets as
    // characters at worst (the texts fill the inline buffer, or a heap one).
    const struct
    {
        std::string strText;
        std::string strContents;
    } lengthy[] = {{"1", "28"},
                   {"1.3.0000000000000000001", "2B 01"},
                   {"1.3" + repeated(".0", 19), "2B" + zeros(19)},
                   {"1.3" + repeated(".0", 61), "2B" + zeros(61)}};
    for (const auto& row : lengthy)
    {
        Binary out;
        EXPECT_TRUE(Asn1::AppendOidContents(row.strText.c_str(), out)) << row.strText;
        EXPECT_EQ(row.strContents, hex(out)) << row.strText;
    }
    EXPECT_EQ("", Asn1(Binary(), 6, Asn1::kUniversal, 0).OidToText());
    // An arc wider than 32 bits, or longer than five octets, gives no text at all.
    Asn1 wide(bytes("06 06 2B 90 80 80 80 00"));
    EXPECT_EQ("", wide.OidToText());
    Asn1 six(bytes("06 07 2B 80 80 80 80 80 01"));
    EXPECT_EQ("", six.OidToText());
    // A sub-identifier cut by the end of the contents cannot be read: no text, nothing
    // written, equal to no text.
    for (const char* szCut : {"06 01 88", "06 02 2B 81", "06 03 2B 06 81", "06 04 2B 06 FF 81"})
    {
        Binary cut = bytes(szCut);
        Asn1 element(cut);
        EXPECT_EQ("", element.OidToText()) << szCut;
        const Binary& contents = element.ValueRef();
        char aOut[64];
        EXPECT_EQ(-1, Asn1::OidToChars(contents.GetData(), contents.GetLength(), aOut, sizeof aOut)) << szCut;
        std::string strText;
        EXPECT_FALSE(Asn1::AppendOidText(contents.GetData(), contents.GetLength(), strText)) << szCut;
    }
}

TEST(Asn1Test, OidTextsThatNameNoOidGiveNoOctets)
{
    // What is left of such a text in 32 bits, or in one octet, would be another OID:
    // 2.4294967295 would be 1.39, 3.5 2.45, 1.40 2.0 and 1.3.4294967296 1.3.0.
    const char* refused[] = {"3", "3.5", "255.1", "4294967298.0", "0.40", "1.40", "1.4294967295",
                             "1.99999999999999999999999", "2.4294967216", "2.4294967295", "1.3.4294967296",
                             "1.3.99999999999", "1.3.6.1.4.1.18446744073709551616.1", "1.3.6.1.4294967296.",
                             // Anything but arcs of digits between single dots.
                             "", "1.3.6.1.2.1.1.x", "iso.3.6", "1.3.6..1", "1.3.6.1.", " 1.3.6.1"};
    for (const char* szText : refused)
    {
        Binary out = bytes("30 00");
        EXPECT_FALSE(Asn1::AppendOidContents(szText, out)) << szText;
        EXPECT_EQ("30 00", hex(out)) << szText;
        EXPECT_FALSE(Asn1::OidTextFits(szText)) << szText;
        EXPECT_EQ(0, Asn1::EncodeOid(szText).GetLength()) << szText;
        EXPECT_EQ(0, Asn1(szText, 6, Asn1::kUniversal).GetValue().GetLength()) << szText;
    }
    // A text is all its characters, a zero among them too.
    const std::string strWithZero("1.3.6\0.1", 8);
    Binary withZero;
    EXPECT_FALSE(Asn1::AppendOidContents(strWithZero.data(), strWithZero.size(), withZero));
    EXPECT_EQ(0, withZero.GetLength());
    EXPECT_FALSE(Asn1::OidTextFits(strWithZero.data(), strWithZero.size()));
    // The largest arcs that fit, under each first arc.
    const struct
    {
        const char* szText;
        const char* szContents;
    } accepted[] = {{"0.39", "27"},
                    {"1.39.4294967295", "4F 8F FF FF FF 7F"},
                    {"2.4294967215", "8F FF FF FF 7F"},
                    {"1.3.6.1.4.1.4294967295", "2B 06 01 04 01 8F FF FF FF 7F"},
                    {"1.3.0000000004294967295", "2B 8F FF FF FF 7F"}};
    for (const auto& row : accepted)
    {
        Binary out = bytes("30 00");
        EXPECT_TRUE(Asn1::AppendOidContents(row.szText, out)) << row.szText;
        EXPECT_EQ(std::string("30 00 ") + row.szContents, hex(out)) << row.szText;
        EXPECT_TRUE(Asn1::OidTextFits(row.szText)) << row.szText;
    }
}

TEST(Asn1Test, AddressesAndBitStrings)
{
    EXPECT_EQ("C0 A8 01 0A", hex(Asn1("192.168.1.10", 0, Asn1::kApplication).GetValue()));
    EXPECT_EQ("0A 01 00 00", hex(Asn1("10.1", 0, Asn1::kApplication).GetValue()));
    EXPECT_EQ("03 B0", hex(Asn1("1011 0", 3, Asn1::kUniversal).GetValue()));
    EXPECT_EQ("00", hex(Asn1("", 3, Asn1::kUniversal).GetValue()));
    EXPECT_EQ("00 FF", hex(Asn1("11111111", 3, Asn1::kUniversal).GetValue()));
    EXPECT_EQ("61 62", hex(Asn1("ab", 4, Asn1::kUniversal).GetValue()));
}

TEST(Asn1Test, ElementsAddedTakenAndRemovedByIndex)
{
    Asn1 sequence(16, Asn1::kUniversal, 1);
    EXPECT_EQ(0, sequence.AddElement(Asn1(1)));
    EXPECT_EQ(1, sequence.AddElement(Asn1(3)));
    EXPECT_EQ(1, sequence.AddElement(Asn1(2), 1));
    EXPECT_EQ(7, sequence.AddElement(Asn1(), 7));
    ASSERT_EQ(3, sequence.GetElementCount());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(i + 1, sequence.GetElement(i).ToInt());
    EXPECT_TRUE(sequence.GetElement(3).IsEmpty());
    EXPECT_TRUE(sequence.GetElement(-1).IsEmpty());
    // Taken out of order, after the cursor moved on.
    EXPECT_EQ(1, sequence.GetElement(0).ToInt());
    EXPECT_EQ(3, sequence.GetElement(2).ToInt());
    EXPECT_EQ(2, sequence.GetElement(1).ToInt());
    EXPECT_EQ(1, sequence.RemoveElement(1));
    EXPECT_EQ(3, sequence.GetElement(1).ToInt());
    EXPECT_EQ(1, sequence.RemoveElement(-1));
    EXPECT_EQ(1, sequence.GetElementCount());
    EXPECT_EQ(0, sequence.AddElement(Asn1(0), 0));
    EXPECT_EQ("30 06 02 01 00 02 01 01", hex(sequence.Encode()));
    EXPECT_EQ(2, sequence.AddElement(Asn1(9), 10));
    EXPECT_EQ(9, sequence.GetElement(2).ToInt());
    Asn1 empty;
    EXPECT_EQ(0, empty.RemoveElement(0));
}
