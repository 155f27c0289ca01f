// CRNVariant: the conversion matrix, strict getters, the modified flag, references and texts.
#include "RNFakeVariantObject.h"
#include "RNTestCaught.h"
#include "RNVariant.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

namespace
{
// Gives two upper-case digits for each byte in memory order, so the int 70000, which is
// 0x00011170, reads "70110100" on a little-endian host.
std::string hexOf(const CRNByteArray& array)
{
    static const char s_digits[] = "0123456789ABCDEF";
    std::string text;
    for (RN_SIZE_T i = 0; i < array.GetLength(); ++i)
    {
        const RN_BYTE b = array.GetData()[i];
        // The high four bits pick the first digit and the low four the second: 0xD4 gives 'D' and
        // then '4'.
        text += s_digits[b >> 4];
        text += s_digits[b & 15];
    }
    return text;
}

// Copies by length and not up to the first zero byte, so a string that carries extra bytes after a
// zero does not pass as equal to a shorter one.
std::string textOf(const CRNString& str)
{
    return std::string(str.GetBuffer(), str.GetLength());
}

// Runs f and expects it to throw an exception of class E from CRNVariant.
template <typename E> void expectThrow(const std::function<void()>& f, const char* szWhat)
{
    // Set by the callback below and compared with null afterwards. It must not be dereferenced
    // there, since the exception need not exist any more.
    E* pExpected = nullptr;
    // The callback sees the exception itself, and dynamic_cast leaves the pointer null when its
    // class is neither E nor derived from E.
    RNCaught caught = RNCatchOf(f, [&](ERNException* p) { pExpected = dynamic_cast<E*>(p); });
    // The assertion leaves this helper, not the test that called it; the test goes on with its
    // next statement.
    ASSERT_TRUE(caught.bThrown) << szWhat << ": nothing thrown";
    EXPECT_NE(nullptr, pExpected) << szWhat << ": " << caught.strMessage;
    // Module and file name the place that threw, so an exception of the right class raised
    // somewhere else is reported too.
    EXPECT_EQ("RNStd", caught.strModule) << szWhat;
    EXPECT_EQ("RNVariant", caught.strFile) << szWhat;
}

// A text that cannot be parsed is recorded as a failure, but the value is still returned and the
// calling test continues.
CRNDateTime dateTime(const char* szText)
{
    CRNDateTime value;
    EXPECT_TRUE(value.FromString(CRNString(szText)));
    return value;
}

// The port takes no part in comparing addresses or in their bytes, so the tests choose it freely
// to show where it is kept and where it is ignored.
CRNSocketAddress address(const char* szHost, int nPort)
{
    CRNSocketAddress value;
    value.SetHost(szHost);
    value.SetPort(nPort);
    return value;
}

void setBytes(CRNVariant& v, const char* pData, RN_LONG nLength)
{
    // The explicit length lets the data contain zero bytes, as in the four bytes "AB\0C".
    v.SetBinaryData(pData, nLength);
}

// Parses a document from its text through ConvertTo.
void setXml(CRNVariant& v, const char* szText)
{
    // The text sits in a variant of its own, so v is touched by the conversion alone and keeps its
    // kind and flag until then.
    CRNVariant text;
    text.SetText(szText, RN_ENCODING_UTF8);
    v.ConvertTo(RN_VARIANT_XML_DOCUMENT, text);
    // A text that is no XML leaves the target empty, so checking the kind is enough to tell that
    // parsing worked.
    ASSERT_EQ(RN_VARIANT_XML_DOCUMENT, v.GetType()) << szText;
}

// Keeps the variants and objects that references of a test point to.
class RNVariantTest : public ::testing::Test
{
protected:
    // Returns a pointer that stays valid while more values are added, because a deque does not
    // move its elements when it grows at the end.
    CRNVariant* held(int32_t nValue)
    {
        m_held.emplace_back();
        m_held.back().SetInt(nValue);
        return &m_held.back();
    }
    CRNVariant* heldText(const char* szText)
    {
        m_held.emplace_back();
        m_held.back().SetText(szText, RN_ENCODING_UTF8);
        return &m_held.back();
    }
    // The object starts with a string value, so object("12") has the kind string and yields
    // numbers through text conversion.
    CRNFakeVariantObject* object(const char* szText)
    {
        m_objects.emplace_back();
        m_objects.back().m_value.SetText(szText, RN_ENCODING_UTF8);
        return &m_objects.back();
    }

    // The test framework creates a new fixture for each test, so both pools start empty. They
    // outlive the local variants of the test body that point into them.
    std::deque<CRNVariant> m_held;
    std::deque<CRNFakeVariantObject> m_objects;
};

// Each row is one source value and what every converting getter answers for it with
// the defaults true/false (AsBool), 99, 0.5 and "dflt". The AsBool cell gives the answers
// for the defaults false and true. Expected numbers are worked out from the conversion
// rules independently of the code (little-endian host for binary values).
struct MatrixRow
{
    const char* szName;
    std::function<void(CRNVariant&)> make;
    // The first character answers for the default false, the second for true. "01" therefore means
    // that the default came back, "11" that the value is true and "00" that it is false.
    const char* szBool;
    // Signed 64-bit fields hold the full range of the unsigned 32-bit results, such as 4294967295.
    // The unsigned 64-bit result has a field of its own because it can exceed the signed range.
    int64_t nChar, nByte, nShort, nUShort, nInt, nUInt, nLong, nULong, nInt64;
    uint64_t nUInt64;
    // Both are kept as double; the float column is narrowed at the comparison.
    double dFloat, dDouble;
    const char* szString; // null: not compared
    const char* szBinary; // null: not compared
};

// A NaN is unequal to itself and needs its own branch. Other values are compared exactly, without
// a tolerance; a float argument widens to double without loss.
void expectFloating(double dExpected, double dActual, const char* szName, const char* szColumn)
{
    if (std::isnan(dExpected))
    {
        EXPECT_TRUE(std::isnan(dActual)) << szName << " " << szColumn;
    }
    else
    {
        EXPECT_EQ(dExpected, dActual) << szName << " " << szColumn;
    }
}
} // namespace

TEST_F(RNVariantTest, ConversionMatrix)
{
    // In the short -300 row the bytes are D4 FE. The low byte 0xD4 is 212 as a byte and 212 - 256
    // = -44 as a char, while all 16 bits read unsigned give 65536 - 300 = 65236.
    const MatrixRow rows[] = {
        // clang-format off
        {"empty", [&](CRNVariant& v) { v.Clear(); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "dflt", ""},
        {"bool true", [&](CRNVariant& v) { v.SetBool(true); }, "11", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1u, 1.0, 1.0, "true", "01"},
        {"bool false", [&](CRNVariant& v) { v.SetBool(false); }, "00", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0u, 0.0, 0.0, "false", "00"},
        {"char -1", [&](CRNVariant& v) { v.SetChar(-1); }, "11", -1, 255, -1, 65535, -1, 4294967295, -1, 4294967295, -1, 18446744073709551615u, -1.0, -1.0, "-1", "FF"},
        {"byte 200", [&](CRNVariant& v) { v.SetByte(200); }, "11", -56, 200, 200, 200, 200, 200, 200, 200, 200, 200u, 200.0, 200.0, "200", "C8"},
        {"short -300", [&](CRNVariant& v) { v.SetShort(-300); }, "11", -44, 212, -300, 65236, -300, 4294966996, -300, 4294966996, -300, 18446744073709551316u, -300.0, -300.0, "-300", "D4FE"},
        {"ushort 65535", [&](CRNVariant& v) { v.SetUShort(65535); }, "11", -1, 255, -1, 65535, 65535, 65535, 65535, 65535, 65535, 65535u, 65535.0, 65535.0, "65535", "FFFF"},
        {"int 70000", [&](CRNVariant& v) { v.SetInt(70000); }, "11", 112, 112, 4464, 4464, 70000, 70000, 70000, 70000, 70000, 70000u, 70000.0, 70000.0, "70000", "70110100"},
        {"uint 4000000000", [&](CRNVariant& v) { v.SetUInt(4000000000u); }, "11", 0, 0, 10240, 10240, -294967296, 4000000000, -294967296, 4000000000, 4000000000, 4000000000u, 4000000000.0, 4000000000.0, "4000000000", "00286BEE"},
        {"long min", [&](CRNVariant& v) { v.SetLong(INT32_MIN); }, "11", 0, 0, 0, 0, -2147483648, 2147483648, -2147483648, 2147483648, -2147483648, 18446744071562067968u, -2147483648.0, -2147483648.0, "-2147483648", "00000080"},
        {"ulong 7", [&](CRNVariant& v) { v.SetULong(7); }, "11", 7, 7, 7, 7, 7, 7, 7, 7, 7, 7u, 7.0, 7.0, "7", "07000000"},
        {"int64 -2^40-1", [&](CRNVariant& v) { v.SetInt64(-1099511627777LL); }, "11", -1, 255, -1, 65535, -1, 4294967295, -1, 4294967295, -1099511627777, 18446742974197923839u, -1099511627776.0, -1099511627777.0, "-1099511627777", "FFFFFFFFFFFEFFFF"},
        {"uint64 max", [&](CRNVariant& v) { v.SetUInt64(UINT64_MAX); }, "11", -1, 255, -1, 65535, -1, 4294967295, -1, 4294967295, -1, 18446744073709551615u, 1.8446744073709552e+19, 1.8446744073709552e+19, "18446744073709551615", "FFFFFFFFFFFFFFFF"},
        {"float 2.5", [&](CRNVariant& v) { v.SetFloat(2.5f); }, "11", 2, 2, 2, 2, 2, 2, 2, 2, 2, 2u, 2.5, 2.5, "2.5", "00002040"},
        {"float 2", [&](CRNVariant& v) { v.SetFloat(2.0f); }, "11", 2, 2, 2, 2, 2, 2, 2, 2, 2, 2u, 2.0, 2.0, "2.0", "00000040"},
        {"double 300.7", [&](CRNVariant& v) { v.SetDouble(300.7); }, "11", 44, 44, 300, 300, 300, 300, 300, 300, 300, 300u, 300.70001220703125, 300.7, "300.7", "3333333333CB7240"},
        {"double -1", [&](CRNVariant& v) { v.SetDouble(-1.0); }, "11", -1, 255, -1, 65535, -1, 4294967295, -1, 4294967295, -1, 18446744073709551615u, -1.0, -1.0, "-1.0", "000000000000F0BF"},
        {"double -2.9", [&](CRNVariant& v) { v.SetDouble(-2.9); }, "11", -2, 254, -2, 65534, -2, 4294967294, -2, 4294967294, -2, 18446744073709551614u, -2.9000000953674316, -2.9, "-2.9", "33333333333307C0"},
        // Out of range and NaN: the integer saturates at the ends of the integer it goes
        // through (32 bits for the signed kinds up to 32 bits, else 64), NaN gives 0.
        {"double 1e20", [&](CRNVariant& v) { v.SetDouble(1e20); }, "11", -1, 255, -1, 65535, 2147483647, 4294967295, 2147483647, 4294967295, 9223372036854775807, 9223372036854775807u, 1.0000000200408773e+20, 1e+20, "100000000000000000000.0", "408CB5781DAF1544"},
        {"double -1e20", [&](CRNVariant& v) { v.SetDouble(-1e20); }, "11", 0, 0, 0, 0, -2147483648, 0, -2147483648, 0, INT64_MIN, 9223372036854775808u, -1.0000000200408773e+20, -1e+20, "-100000000000000000000.0", "408CB5781DAF15C4"},
        {"double nan", [&](CRNVariant& v) { v.SetDouble(NAN); }, "11", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0u, NAN, NAN, nullptr, nullptr},
        {"string 12", [&](CRNVariant& v) { v.SetText("12", 72); }, "11", 12, 12, 12, 12, 12, 12, 12, 12, 12, 12u, 12.0, 12.0, "12", "3132"},
        {"string -1", [&](CRNVariant& v) { v.SetText("-1", 72); }, "11", -1, 255, -1, 65535, -1, 4294967295, -1, 4294967295, -1, 18446744073709551615u, -1.0, -1.0, "-1", "2D31"},
        {"string 300", [&](CRNVariant& v) { v.SetText("300", 72); }, "11", 44, 44, 300, 300, 300, 300, 300, 300, 300, 300u, 300.0, 300.0, "300", "333030"},
        {"string 1.9", [&](CRNVariant& v) { v.SetText("1.9", 72); }, "11", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1u, 1.899999976158142, 1.9, "1.9", "312E39"},
        {"string 12abc", [&](CRNVariant& v) { v.SetText("12abc", 72); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "12abc", "3132616263"},
        {"string TRUE", [&](CRNVariant& v) { v.SetText("TRUE", 72); }, "11", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "TRUE", "54525545"},
        {"string false", [&](CRNVariant& v) { v.SetText("false", 72); }, "00", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "false", "66616C7365"},
        {"string yes", [&](CRNVariant& v) { v.SetText("yes", 72); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "yes", "796573"},
        {"string 0", [&](CRNVariant& v) { v.SetText("0", 72); }, "00", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0u, 0.0, 0.0, "0", "30"},
        {"string empty", [&](CRNVariant& v) { v.SetType(RN_VARIANT_STRING); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "", ""},
        // A text of a date-time length that holds one gives its DateAndTime octets.
        {"string date-time", [&](CRNVariant& v) { v.SetText("2010/07/01 09:05:03", 72); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "2010/07/01 09:05:03", "07DA070109050300"},
        {"string 19 bytes", [&](CRNVariant& v) { v.SetText("abcdefghijklmnopqrs", 72); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "abcdefghijklmnopqrs", "6162636465666768696A6B6C6D6E6F70717273"},
        // Binary values read in host order; bytes missing from a short array count as 0.
        {"binary 01 02", [&](CRNVariant& v) { setBytes(v, "\x01\x02", 2); }, "01", 99, 99, 513, 513, 513, 513, 513, 513, 513, 513u, 7.188661121986312e-43, 2.535e-321, "01:02", "0102"},
        {"binary 41", [&](CRNVariant& v) { setBytes(v, "A", 1); }, "01", 65, 65, 65, 65, 65, 65, 65, 65, 65, 65u, 9.10844001811131e-44, 3.2e-322, "A", "41"},
        {"binary 41 42 00 43", [&](CRNVariant& v) { setBytes(v, "AB\0C", 4); }, "01", 99, 99, 99, 99, 1124090433, 1124090433, 1124090433, 1124090433, 1124090433, 1124090433u, 128.25880432128906, 5.55374466e-315, "AB", "41420043"},
        {"binary 1.5f", [&](CRNVariant& v) { setBytes(v, "\x00\x00\xC0\x3F", 4); }, "01", 99, 99, 99, 99, 1069547520, 1069547520, 1069547520, 1069547520, 1069547520, 1069547520u, 1.5, 5.28426686e-315, "", "0000C03F"},
        {"binary 5 bytes", [&](CRNVariant& v) { setBytes(v, "\x31\x32\x33\x34\x35", 5); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 228509037105, 228509037105u, 0.5, 1.12898464998e-312, "12345", "3132333435"},
        {"binary date-time", [&](CRNVariant& v) { setBytes(v, "\x07\xDA\x07\x01\x09\x05\x03\x00", 8); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 849961160268295, 849961160268295u, 0.5, 4.199366095879304e-309, "2010/07/01 09:05:03", "07DA070109050300"},
        {"binary empty", [&](CRNVariant& v) { v.SetType(RN_VARIANT_BINARY); }, "01", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0u, 0.0, 0.0, "dflt", ""},
        {"date-time", [&](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "2010/07/01 09:05:03", "07DA070109050300"},
        {"socket address", [&](CRNVariant& v) { v.SetSocketAddress(address("10.1.2.3", 80)); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "10.1.2.3", "0A010203"},
        // An XML document reads as its serialised text.
        {"xml document", [&](CRNVariant& v) { setXml(v, "<a x=\"1\"/>"); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "<?xml version=\"1.0\" encoding=\"utf-8\"?><a x=\"1\"/>",
         "3C3F786D6C2076657273696F6E3D22312E302220656E636F64696E673D227574662D38223F3E3C6120783D2231222F3E"},
        {"reference to int 5", [&](CRNVariant& v) { v.SetVariantPtr(held(5)); }, "11", 5, 5, 5, 5, 5, 5, 5, 5, 5, 5u, 5.0, 5.0, "5", "05000000"},
        {"object holding 12", [&](CRNVariant& v) { v.SetObject(object("12")); }, "11", 12, 12, 12, 12, 12, 12, 12, 12, 12, 12u, 12.0, 12.0, "12", "3132"},
        // Null references (as SetType leaves them) read as empty.
        {"null reference", [&](CRNVariant& v) { v.SetType(RN_VARIANT_VARIANT_PTR); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "dflt", ""},
        {"null object", [&](CRNVariant& v) { v.SetType(RN_VARIANT_OBJECT); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "dflt", ""},
        {"tag 25", [&](CRNVariant& v) { v.SetType(static_cast<RNVariantType>(25)); }, "01", 99, 99, 99, 99, 99, 99, 99, 99, 99, 99u, 0.5, 0.5, "dflt", ""},
        // clang-format on
    };
    for (const MatrixRow& row : rows)
    {
        SCOPED_TRACE(row.szName);
        // A new variant for each row keeps one setup from influencing the next.
        CRNVariant v;
        row.make(v);
        std::string bools;
        // Two calls with opposite defaults are needed to tell a real answer from a returned
        // default; one call could match by chance.
        bools += v.AsBool(false) ? '1' : '0';
        bools += v.AsBool(true) ? '1' : '0';
        EXPECT_EQ(row.szBool, bools);
        // The default 99 differs from the number each convertible row expects, so it shows that no
        // conversion took place. The cast widens the small kinds, so failures print numbers and
        // not characters.
        EXPECT_EQ(row.nChar, int64_t(v.AsChar(99)));
        // Narrowing keeps the low bits: the double 300.7 is cut to 300 and then to 300 - 256 = 44.
        // The string "300" takes the same path after being read as a whole number.
        EXPECT_EQ(row.nByte, int64_t(v.AsByte(99)));
        EXPECT_EQ(row.nShort, int64_t(v.AsShort(99)));
        // For the uint 4000000000, which is 0xEE6B2800, the low 16 bits are 0x2800, that is 10240.
        // Its low byte is 0, which is what the char and byte columns expect.
        EXPECT_EQ(row.nUShort, int64_t(v.AsUShort(99)));
        // The same row expects 4000000000 - 4294967296 = -294967296 here. For 1e20 the result
        // stops at 2147483647, whose low byte is all ones, and that explains the -1 in the char
        // column.
        EXPECT_EQ(row.nInt, int64_t(v.AsInt(99)));
        EXPECT_EQ(row.nUInt, int64_t(v.AsUInt(99)));
        EXPECT_EQ(row.nLong, int64_t(v.AsLong(99)));
        EXPECT_EQ(row.nULong, int64_t(v.AsULong(99)));
        // The five bytes 31 32 33 34 35 are too many for the 32-bit getters, which answer 99, but
        // fit here: read low byte first they are 0x3534333231, that is 228509037105.
        EXPECT_EQ(row.nInt64, v.AsInt64(99));
        EXPECT_EQ(row.nUInt64, v.AsUInt64(99));
        // The expected number is narrowed in the same way as the result, so 300.7 is compared as
        // the nearest float, 300.70001220703125.
        expectFloating(static_cast<float>(row.dFloat), v.AsFloat(0.5f), row.szName, "AsFloat");
        expectFloating(row.dDouble, v.AsDouble(0.5), row.szName, "AsDouble");
        const CRNString str = v.AsString("dflt");
        // The text and the bytes of a NaN are left out of the comparison, and the null cells mark
        // that.
        if (row.szString != nullptr)
        {
            EXPECT_EQ(row.szString, textOf(str));
            // The encoding is checked for returned defaults as well as for converted values.
            EXPECT_EQ(RN_ENCODING_UTF8, str.GetEncoding());
        }
        if (row.szBinary != nullptr)
        {
            EXPECT_EQ(row.szBinary, hexOf(v.AsBinary()));
        }
    }
}

TEST_F(RNVariantTest, DateTimeAddressAndDefaultConversions)
{
    CRNVariant v;
    // AsBinary of a kind without bytes copies the default data.
    EXPECT_EQ("7879", hexOf(v.AsBinary("xy", 2)));
    // Without data the length 2 is not used, and the result is empty.
    EXPECT_EQ("", hexOf(v.AsBinary(nullptr, 2)));
    v.SetInt(1);
    // An int has bytes of its own, so the default data is ignored.
    EXPECT_EQ("01000000", hexOf(v.AsBinary("xy", 2)));

    // AsDateTime: octets, texts and copies; anything else stays all zero.
    v.SetText("2010/07/01 09:05:03+09:00", RN_ENCODING_UTF8);
    CRNDateTime dt = v.AsDateTime();
    EXPECT_EQ("2010/07/01 09:05:03+09:00", textOf(dt.ToString()));
    // The zone is counted in minutes: nine hours are 9 * 60 = 540.
    EXPECT_EQ(540, dt.GetZone());
    // The year is stored high byte first, so 07DA is 2010. A value with a zone takes three octets
    // more than one without: 2B is the plus sign, followed by 9 hours and 0 minutes.
    EXPECT_EQ("07DA0701090503002B0900", hexOf(v.AsBinary()));
    // Two bytes are read as hour and minute: 0x0C is 12 and 0x22 is 34.
    v.SetBinaryData("\x0C\x22", 2);
    dt = v.AsDateTime();
    EXPECT_TRUE(dt.IsTimeOnly());
    EXPECT_EQ("12:34", textOf(dt.ToString()));
    v.SetInt(5);
    // An int is not taken as a date-time, not even as a number of seconds, so the value stays 0.
    EXPECT_EQ(0u, v.AsDateTime().GetValue());
    CRNVariant reference;
    // The conversion looks through the reference and parses the text behind it.
    reference.SetVariantPtr(heldText("12:30"));
    EXPECT_EQ("12:30", textOf(reference.AsDateTime().ToString()));

    // AsSocketAddress: texts, four bytes, copies; the default host otherwise.
    v.SetText("192.168.1.2", RN_ENCODING_UTF8);
    // The default host differs from the text, so the result proves that the text was used.
    EXPECT_EQ("192.168.1.2", textOf(v.AsSocketAddress("1.1.1.1").GetHost()));
    // The four bytes are in the order of the dotted form: 0A 00 00 05 is 10.0.0.5.
    v.SetBinaryData("\x0A\x00\x00\x05", 4);
    EXPECT_EQ("10.0.0.5", textOf(v.AsSocketAddress().GetHost()));
    // Three bytes do not make an address, so the default host is returned.
    v.SetBinaryData("\x0A\x00\x00", 3);
    EXPECT_EQ("1.1.1.1", textOf(v.AsSocketAddress("1.1.1.1").GetHost()));
    v.SetInt(7);
    // Without an argument the default host is 0.0.0.0.
    EXPECT_EQ("0.0.0.0", textOf(v.AsSocketAddress().GetHost()));
    v.SetSocketAddress(address("10.9.8.7", 161));
    CRNSocketAddress copy = v.AsSocketAddress();
    EXPECT_EQ("10.9.8.7", textOf(copy.GetHost()));
    // Copying an address keeps its port, although the bytes and the text of the variant do not
    // show it.
    EXPECT_EQ(161, copy.GetPort());
    // The object holds a string, so this covers following an object and parsing a host in one
    // call.
    reference.SetObject(object("172.16.0.1"));
    EXPECT_EQ("172.16.0.1", textOf(reference.AsSocketAddress().GetHost()));

    // A host that does not resolve (refused without asking a name server) gives no
    // bytes instead of failing the reader; its text stays.
    v.SetSocketAddress(address("bad..host", 1));
    EXPECT_EQ("", hexOf(v.AsBinary()));
    // GetSize agrees with the empty byte form, whereas the text below still shows the host.
    EXPECT_EQ(0, v.GetSize());
    EXPECT_EQ("bad..host", textOf(v.AsString()));
}

TEST_F(RNVariantTest, StrictGettersAnswerOnlyTheirOwnKind)
{
    // One setup per kind 1 to 20, in kind order.
    const std::function<void(CRNVariant&)> makers[] = {
        [](CRNVariant& v) { v.SetBool(true); },
        [](CRNVariant& v) { v.SetChar(-3); },
        [](CRNVariant& v) { v.SetByte(3); },
        [](CRNVariant& v) { v.SetShort(-4); },
        [](CRNVariant& v) { v.SetUShort(4); },
        [](CRNVariant& v) { v.SetInt(-6); },
        [](CRNVariant& v) { v.SetUInt(6); },
        [](CRNVariant& v) { v.SetLong(-8); },
        [](CRNVariant& v) { v.SetULong(8); },
        [](CRNVariant& v) { v.SetInt64(-10); },
        [](CRNVariant& v) { v.SetUInt64(10); },
        [](CRNVariant& v) { v.SetFloat(1.25f); },
        [](CRNVariant& v) { v.SetDouble(2.5); },
        [](CRNVariant& v) { v.SetText("str", RN_ENCODING_UTF8); },
        [](CRNVariant& v) { v.SetBinaryData("bin", 3); },
        [](CRNVariant& v) { v.SetDateTime(dateTime("12:34")); },
        [](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.1", 0)); },
        [](CRNVariant& v) { v.SetType(RN_VARIANT_XML_DOCUMENT); },
        [this](CRNVariant& v) { v.SetVariantPtr(held(1)); },
        [this](CRNVariant& v) { v.SetObject(object("o")); },
    };
    // Entry n - 1 belongs to kind n, in the same order as the makers. On its own kind a getter
    // must give the value that the maker stored; on another kind it has to throw before the
    // comparison in the lambda is reached.
    const std::function<void(const CRNVariant&)> getters[] = {
        [](const CRNVariant& v) { EXPECT_TRUE(v.GetBool()); },
        [](const CRNVariant& v) { EXPECT_EQ(-3, v.GetChar()); },
        [](const CRNVariant& v) { EXPECT_EQ(3, v.GetByte()); },
        [](const CRNVariant& v) { EXPECT_EQ(-4, v.GetShort()); },
        [](const CRNVariant& v) { EXPECT_EQ(4, v.GetUShort()); },
        [](const CRNVariant& v) { EXPECT_EQ(-6, v.GetInt()); },
        [](const CRNVariant& v) { EXPECT_EQ(6u, v.GetUInt()); },
        [](const CRNVariant& v) { EXPECT_EQ(-8, v.GetLong()); },
        [](const CRNVariant& v) { EXPECT_EQ(8u, v.GetULong()); },
        [](const CRNVariant& v) { EXPECT_EQ(-10, v.GetInt64()); },
        [](const CRNVariant& v) { EXPECT_EQ(10u, v.GetUInt64()); },
        [](const CRNVariant& v) { EXPECT_EQ(1.25f, v.GetFloat()); },
        [](const CRNVariant& v) { EXPECT_EQ(2.5, v.GetDouble()); },
        [](const CRNVariant& v) { EXPECT_EQ("str", textOf(v.GetString())); },
        [](const CRNVariant& v) { EXPECT_EQ(0, memcmp("bin", v.GetBinary(), 3)); },
        [](const CRNVariant& v) { EXPECT_EQ("12:34", textOf(v.GetDateTime().ToString())); },
        [](const CRNVariant& v) { EXPECT_EQ("10.0.0.1", textOf(v.GetSocketAddress().GetHost())); },
        [](const CRNVariant& v) { v.GetXmlDocument(); },
        [](const CRNVariant& v) { EXPECT_EQ(1, v.GetVariantPtr()->GetInt()); },
        [](const CRNVariant& v) { EXPECT_NE(nullptr, v.GetObject()); },
    };
    // All pairs of 21 kinds and 20 getters are tried. 20 of them succeed and the other 400 must
    // throw.
    for (int nKind = 0; nKind <= 20; ++nKind)
    {
        CRNVariant v;
        // Kind 0 has no maker, and the new variant is already empty.
        if (nKind > 0)
            makers[nKind - 1](v);
        // Guards the order of the makers: one entry in the wrong place would make every later
        // pairing meaningless, so the test stops.
        ASSERT_EQ(nKind, v.GetType());
        for (int nGetter = 1; nGetter <= 20; ++nGetter)
        {
            // Names the pair in each failure message, since the lambdas themselves cannot be told
            // apart.
            const std::string what = "kind " + std::to_string(nKind) + " getter " + std::to_string(nGetter);
            if (nGetter == nKind)
            {
                getters[nGetter - 1](v);
            }
            else
            {
                // Asking for a kind that the variant does not have is an invalid call. The null
                // pointer cases further down have the right kind and therefore throw a different
                // class.
                expectThrow<ERNInvalidCallException>([&] { getters[nGetter - 1](v); }, what.c_str());
            }
        }
    }

    // A reference kind entered without a pointer holds a null pointer.
    CRNVariant nullRef;
    nullRef.SetType(RN_VARIANT_VARIANT_PTR);
    // The kind matches here, so the getter gets past the kind check and fails on the missing
    // pointer.
    expectThrow<ERNNullObjectException>([&] { nullRef.GetVariantPtr(); }, "null reference");
    CRNVariant nullObject;
    nullObject.SetType(RN_VARIANT_OBJECT);
    expectThrow<ERNNullObjectException>([&] { nullObject.GetObject(); }, "null object");
    // The strict getters do not follow references.
    CRNVariant reference;
    reference.SetVariantPtr(held(5));
    // The converting getter AsInt would answer 5 here, while the strict one sees the kind of the
    // reference and refuses.
    expectThrow<ERNInvalidCallException>([&] { reference.GetInt(); }, "reference");
}

TEST_F(RNVariantTest, ModifiedFlagChangesOnlyOnARealChange)
{
    struct Case
    {
        const char* szName;
        // The setup usually marks the variant itself, which is why its effect on the flag has to
        // be removed before the action runs.
        std::function<void(CRNVariant&)> before; // then the flag is reset
        std::function<void(CRNVariant&)> action;
        bool bModified;
    };
    // The two bytes are the same as those set by SetBinaryData in the case that uses them, which
    // shows that both setters compare contents. The array must outlive the table, whose lambda
    // refers to it.
    CRNByteArray bytes;
    bytes.Write(0, "ab", 2);
    // Numbers are compared as numbers: -0.0 equals 0.0 and leaves the flag alone, while NaN
    // differs from itself and sets it. The int64 values 1 and 1 + 2^32 share their low 32 bits, so
    // a comparison of the low half alone would miss that change.
    const Case cases[] = {
        {"same int", [](CRNVariant& v) { v.SetInt(5); }, [](CRNVariant& v) { v.SetInt(5); }, false},
        {"other int", [](CRNVariant& v) { v.SetInt(5); }, [](CRNVariant& v) { v.SetInt(6); }, true},
        {"same number other kind", [](CRNVariant& v) { v.SetInt(5); }, [](CRNVariant& v) { v.SetLong(5); },
         true},
        {"int over string", [](CRNVariant& v) { v.SetText("5", 72); }, [](CRNVariant& v) { v.SetInt(5); },
         true},
        {"int64 high half", [](CRNVariant& v) { v.SetInt64(1); },
         [](CRNVariant& v) { v.SetInt64(1 + (int64_t(1) << 32)); }, true},
        {"NaN again", [](CRNVariant& v) { v.SetDouble(NAN); }, [](CRNVariant& v) { v.SetDouble(NAN); }, true},
        {"zero signs", [](CRNVariant& v) { v.SetDouble(0.0); }, [](CRNVariant& v) { v.SetDouble(-0.0); },
         false},
        {"float zero signs", [](CRNVariant& v) { v.SetFloat(-0.0f); },
         [](CRNVariant& v) { v.SetFloat(0.0f); }, false},
        {"same bool", [](CRNVariant& v) { v.SetBool(true); }, [](CRNVariant& v) { v.SetBool(true); }, false},
        {"clear empty", [](CRNVariant&) {}, [](CRNVariant& v) { v.Clear(); }, false},
        {"clear int", [](CRNVariant& v) { v.SetInt(0); }, [](CRNVariant& v) { v.Clear(); }, true},
        {"same kind by SetType", [](CRNVariant& v) { v.SetInt(3); },
         [](CRNVariant& v) { v.SetType(RN_VARIANT_INT); }, false},
        {"null pointer on empty", [](CRNVariant&) {}, [](CRNVariant& v) { v.SetVariantPtr(nullptr); }, false},
        {"null pointer on int", [](CRNVariant& v) { v.SetInt(1); },
         [](CRNVariant& v) { v.SetObject(nullptr); }, true},
        {"same text other encoding", [](CRNVariant& v) { v.SetText("ab", 72); },
         [](CRNVariant& v) { v.SetText("ab", RN_ENCODING_ISO_8859_1); }, false},
        {"same string other encoding", [](CRNVariant& v) { v.SetText("ab", 72); },
         [](CRNVariant& v) { v.SetString(CRNString("ab", RN_ENCODING_ISO_8859_1)); }, false},
        {"other text", [](CRNVariant& v) { v.SetText("ab", 72); },
         [](CRNVariant& v) { v.SetText("abc", 72); }, true},
        {"same bytes", [](CRNVariant& v) { v.SetBinaryData("ab", 2); },
         [&](CRNVariant& v) { v.SetBinary(bytes); }, false},
        {"same bytes again", [](CRNVariant& v) { v.SetBinaryData("ab", 2); },
         [](CRNVariant& v) { v.SetBinaryData("ab", 2); }, false},
        {"empty bytes on empty binary", [](CRNVariant& v) { v.SetType(RN_VARIANT_BINARY); },
         [](CRNVariant& v) { v.SetBinary(CRNByteArray()); }, false},
        {"other bytes", [](CRNVariant& v) { v.SetBinaryData("ab", 2); },
         [](CRNVariant& v) { v.SetBinaryData("a", 1); }, true},
        {"same date-time", [](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); },
         [](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); }, false},
        {"other zone", [](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); },
         [](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03+09:00")); }, true},
        {"zone in place", [](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); },
         [](CRNVariant& v) { v.SetDateTimeZone(60); }, true},
        {"time-only flag in place", [](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); },
         [](CRNVariant& v) { v.SetDateTimeFlag(true); }, true},
        {"zone on an int", [](CRNVariant& v) { v.SetInt(1); }, [](CRNVariant& v) { v.SetDateTimeZone(60); },
         false},
        {"same address other port", [](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.1", 80)); },
         [](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.1", 81)); }, false},
        {"other address", [](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.1", 80)); },
         [](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.2", 80)); }, true},
        {"same reference", [this](CRNVariant& v) { v.SetVariantPtr(held(1)); },
         [this](CRNVariant& v) { v.SetVariantPtr(&m_held.back()); }, false},
        {"other reference", [this](CRNVariant& v) { v.SetVariantPtr(held(1)); },
         [this](CRNVariant& v) { v.SetVariantPtr(held(1)); }, true},
        {"modified by hand", [](CRNVariant&) {}, [](CRNVariant& v) { v.SetModified(true); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        CRNVariant v;
        c.before(v);
        // Has to stand between setup and action; without it, nearly every case would report a
        // modified variant.
        v.ResetModified();
        c.action(v);
        // The flag is read through the test helper because it is a protected member.
        EXPECT_EQ(c.bModified, RNModifiedFlag::Of(v));
    }

    // Unchanged values keep their old details: the old encoding and the old port.
    CRNVariant v;
    v.SetText("ab", RN_ENCODING_UTF8);
    v.SetText("ab", RN_ENCODING_ISO_8859_1);
    // The second SetText found the same bytes and stored nothing, so the encoding given with it
    // was dropped.
    EXPECT_EQ(RN_ENCODING_UTF8, v.GetString().GetEncoding());
    v.SetSocketAddress(address("10.0.0.1", 80));
    v.SetSocketAddress(address("10.0.0.1", 81));
    // Both addresses have the same host, so the second one counts as unchanged and port 81 is not
    // stored.
    EXPECT_EQ(80, v.GetSocketAddress().GetPort());

    // Reset frees the value and clears the flag.
    v.Reset();
    // Clear on a variant with a value leaves it marked as modified; Reset leaves it empty and
    // unmarked.
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(RNModifiedFlag::Of(v));
}

TEST_F(RNVariantTest, BadBinaryDataIsRefusedAndLosesNothing)
{
    CRNVariant v;
    v.SetBinaryData("abc", 3);
    // With the flag clear, a refused call that had already touched the variant would show up in
    // the check below.
    v.ResetModified();
    // Both calls must be refused before the old bytes are released, otherwise the comparison with
    // 616263 would fail.
    expectThrow<ERNInvalidParamException>([&] { v.SetBinaryData("abc", -1); }, "negative length");
    expectThrow<ERNInvalidParamException>([&] { v.SetBinaryData(nullptr, 2); }, "missing data");
    EXPECT_EQ("616263", hexOf(v.AsBinary()));
    EXPECT_FALSE(RNModifiedFlag::Of(v));
    // Null data is accepted together with the length 0 and gives an empty binary value. That
    // differs from "abc", so the flag is set.
    v.SetBinaryData(nullptr, 0);
    EXPECT_EQ(0, v.GetSize());
    EXPECT_TRUE(RNModifiedFlag::Of(v));
}

TEST_F(RNVariantTest, CopiesOwnTheirObjects)
{
    CRNVariant original;
    original.SetText("abc", RN_ENCODING_UTF8);
    // The flag is cleared so that the next check can tell whether the copy constructor takes it
    // over or sets it itself.
    original.ResetModified();
    CRNVariant copy(original);
    EXPECT_FALSE(RNModifiedFlag::Of(copy));
    // Changing the original after the copy shows whether the two share one string.
    original.SetText("xyz", RN_ENCODING_UTF8);
    EXPECT_EQ("abc", textOf(copy.GetString()));
    // Different addresses prove that each variant holds a string object of its own.
    EXPECT_NE(&original.GetString(), &copy.GetString());

    CRNVariant assigned;
    // Starting from another kind makes the assignment replace a binary value by a string, and not
    // just refresh a value of the same kind.
    assigned.SetBinaryData("12", 2);
    assigned = original;
    EXPECT_EQ("xyz", textOf(assigned.GetString()));
    EXPECT_TRUE(RNModifiedFlag::Of(assigned));
    // The alias makes source and target the same variant. An assignment that released its old
    // string before reading the source would lose the text here.
    const CRNVariant& alias = assigned;
    assigned = alias;
    EXPECT_EQ("xyz", textOf(assigned.GetString()));

    // AssignFrom without copying the flag leaves what the setters did.
    CRNVariant target;
    target.SetText("xyz", RN_ENCODING_UTF8);
    target.ResetModified();
    // The source is marked modified but its flag is not to be copied, and the text equals the one
    // already held, so the target stays unmarked.
    target.AssignFrom(original, false);
    EXPECT_FALSE(RNModifiedFlag::Of(target));
    // Assigning an empty variant clears the string, and that change sets the flag.
    target.AssignFrom(CRNVariant(), false);
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_TRUE(RNModifiedFlag::Of(target));
    // With true the flag of the source is taken over. A new variant is unmarked, so the mark left
    // by the previous call disappears.
    target.AssignFrom(CRNVariant(), true);
    EXPECT_FALSE(RNModifiedFlag::Of(target));
}

TEST_F(RNVariantTest, SizeOfEachKind)
{
    struct Case
    {
        std::function<void(CRNVariant&)> make;
        RN_LONG nSize;
    };
    // A date-time counts the length of its text, not its octets: "12:34" is 5, the full form is 10
    // + 1 + 8 = 19, and a zone such as "-05:30" adds 6 to make 25. A reference and an object
    // report the size of the value behind them.
    const Case cases[] = {
        {[](CRNVariant&) {}, 0},
        {[](CRNVariant& v) { v.SetBool(false); }, 1},
        {[](CRNVariant& v) { v.SetByte(1); }, 1},
        {[](CRNVariant& v) { v.SetUShort(1); }, 2},
        {[](CRNVariant& v) { v.SetFloat(1); }, 4},
        {[](CRNVariant& v) { v.SetULong(1); }, 4},
        {[](CRNVariant& v) { v.SetDouble(1); }, 8},
        {[](CRNVariant& v) { v.SetUInt64(1); }, 8},
        {[](CRNVariant& v) { v.SetText("abcd", 72); }, 4},
        {[](CRNVariant& v) { v.SetBinaryData("abc", 3); }, 3},
        {[](CRNVariant& v) { v.SetDateTime(dateTime("12:34")); }, 5},
        {[](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03")); }, 19},
        {[](CRNVariant& v) { v.SetDateTime(dateTime("2010/07/01 09:05:03-05:30")); }, 25},
        {[](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.1", 80)); }, 4},
        {[this](CRNVariant& v) { v.SetVariantPtr(heldText("hello")); }, 5},
        {[this](CRNVariant& v) { v.SetObject(object("hi")); }, 2},
        {[](CRNVariant& v) { v.SetType(static_cast<RNVariantType>(30)); }, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        CRNVariant v;
        cases[i].make(v);
        // The cases have no names, so the index identifies the one that failed.
        EXPECT_EQ(cases[i].nSize, v.GetSize()) << "case " << i;
    }
    CRNVariant nullObject;
    nullObject.SetType(RN_VARIANT_OBJECT);
    // Unlike the converting getters, which answer their defaults for a null object, GetSize
    // throws.
    expectThrow<ERNNullObjectException>([&] { nullObject.GetSize(); }, "null object");
}

TEST_F(RNVariantTest, IsNumericAndAsymmetricIsEqual)
{
    CRNVariant empty, i5, i0, s05, s125, s1e3, sEmpty, dt, refEmpty, d, f, b, bin, addr, nullObject;
    i5.SetInt(5);
    i0.SetInt(0);
    s05.SetText("05", 72);
    s125.SetText("12.5", 72);
    s1e3.SetText("1e3", 72);
    // SetType gives a string variant with no text, which is not the same as an empty variant: it
    // is not numeric, whereas the empty one is.
    sEmpty.SetType(RN_VARIANT_STRING);
    dt.SetDateTime(dateTime("2010/07/01 09:05:03"));
    // The reference points to a local variable, which is declared in the same statement and lives
    // as long.
    refEmpty.SetVariantPtr(&empty);
    d.SetDouble(5.0);
    f.SetFloat(NAN);
    b.SetBool(true);
    // On a little-endian host these are the bytes of the int 5, which lets the table compare the
    // two in both directions.
    bin.SetBinaryData("\x05\x00\x00\x00", 4);
    addr.SetSocketAddress(address("10.0.0.1", 80));
    nullObject.SetType(RN_VARIANT_OBJECT);

    EXPECT_TRUE(empty.IsNumeric());
    EXPECT_TRUE(b.IsNumeric());
    EXPECT_TRUE(s125.IsNumeric());
    // The exponent form is not recognised as a number, in contrast to the decimal point in "12.5".
    EXPECT_FALSE(s1e3.IsNumeric());
    EXPECT_FALSE(sEmpty.IsNumeric());
    EXPECT_FALSE(dt.IsNumeric());
    EXPECT_FALSE(bin.IsNumeric());
    EXPECT_TRUE(refEmpty.IsNumeric());
    // A null object reads as empty, and empty counts as numeric.
    EXPECT_TRUE(nullObject.IsNumeric());
    CRNVariant refText;
    // The object is followed to its text, and "x1" is no number.
    refText.SetObject(object("x1"));
    EXPECT_FALSE(refText.IsNumeric());

    struct Case
    {
        // The cases refer to the variants and do not copy them, so the same variant can stand on
        // both sides, as in the NaN case.
        const CRNVariant& left;
        const CRNVariant& right;
        bool bEqual;
        const char* szName;
    };
    CRNVariant addrText, addrOtherPort;
    addrText.SetText("10.0.0.1", 72);
    addrOtherPort.SetSocketAddress(address("10.0.0.1", 81));
    // The right side is converted to the kind of the left. For int 5 the text "05" becomes 5 and
    // is equal; for the string "05" the int becomes "5", which is a different text. For bool true
    // the int 5 becomes true.
    const Case cases[] = {
        {i5, s05, true, "int 5 == string 05"},
        {s05, i5, false, "string 05 != int 5"},
        {i0, empty, true, "int 0 == empty"},
        {empty, i0, false, "empty != int 0"},
        {empty, empty, true, "empty == empty"},
        {empty, refEmpty, false, "empty != reference to empty"},
        {refEmpty, empty, true, "reference to empty == empty"},
        {nullObject, empty, true, "null object reads as empty"},
        {d, i5, true, "double 5 == int 5"},
        {f, f, false, "NaN != NaN"},
        {b, i5, true, "bool true == int 5 as bool"},
        {bin, i5, true, "binary 05000000 == int 5's bytes"},
        {i5, bin, true, "int 5 == binary read as int"},
        {addr, addrText, true, "address == its text"},
        {addr, addrOtherPort, true, "ports are not compared"},
        {dt, s05, false, "date-time != text"},
        {sEmpty, empty, true, "empty string == empty as text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bEqual, c.left.IsEqual(c.right)) << c.szName;
}

TEST_F(RNVariantTest, ReferencesAreCopiedByAssignFromAndReadThroughBySetValue)
{
    CRNVariant* pTarget = held(7);
    CRNVariant reference;
    reference.SetVariantPtr(pTarget);
    // GetType would answer the reference kind here, while GetRealType reports the kind of the
    // variable behind it.
    EXPECT_EQ(RN_VARIANT_INT, reference.GetRealType());

    CRNVariant copy;
    // AssignFrom copies the pointer, so copy and reference now lead to the same variable.
    copy.AssignFrom(reference, false);
    EXPECT_EQ(RN_VARIANT_VARIANT_PTR, copy.GetType());
    EXPECT_EQ(pTarget, copy.GetVariantPtr());

    CRNVariant value;
    // SetValue on a plain variant takes the value behind the reference instead, and a later change
    // of the variable does not follow it by pointer.
    value.SetValue(reference);
    EXPECT_EQ(RN_VARIANT_INT, value.GetType());
    EXPECT_EQ(7, value.GetInt());

    // Writing through a reference changes the variable behind it.
    CRNVariant text;
    text.SetText("abc", 72);
    // When the target of SetValue is itself a reference, the variable behind it is overwritten;
    // its kind changes from int to string here.
    reference.SetValue(text);
    EXPECT_EQ("abc", textOf(pTarget->GetString()));
    EXPECT_EQ(RN_VARIANT_VARIANT_PTR, reference.GetType());

    // An object is read and written only through the interface.
    CRNFakeVariantObject* pObject = object("12");
    CRNVariant objectRef;
    objectRef.SetObject(pObject);
    EXPECT_EQ(RN_VARIANT_STRING, objectRef.GetRealType());
    EXPECT_EQ(12, objectRef.AsInt());
    // The number of reads for one conversion is not fixed by this test; it is enough that the
    // interface was used.
    EXPECT_GT(pObject->m_nReads, 0);
    CRNVariant number;
    number.SetDouble(1.5);
    objectRef.SetValue(number);
    // One SetValue must lead to exactly one write, since a write to a property may have effects of
    // its own.
    EXPECT_EQ(1, pObject->m_nWrites);
    // The strict getter also proves that the object took over the kind double and did not convert
    // 1.5 to its former string kind.
    EXPECT_EQ(1.5, pObject->m_value.GetDouble());
    value.SetValue(objectRef);
    EXPECT_EQ(1.5, value.GetDouble());

    // A chain: a reference to a variant that holds an object.
    CRNVariant chain;
    // Two steps lead to the value: from chain to objectRef and from there to the object, which
    // holds 1.5 since the write above.
    chain.SetVariantPtr(&objectRef);
    EXPECT_EQ(RN_VARIANT_DOUBLE, chain.GetRealType());
    EXPECT_EQ("1.5", textOf(chain.AsString()));

    // An object whose value is another object, and one whose value is a null object.
    CRNFakeVariantObject* pInner = object("3");
    CRNFakeVariantObject* pOuter = object("");
    // The text given to object is replaced at once by a pointer to the inner object, so the outer
    // object has another object as its value.
    pOuter->m_value.SetObject(pInner);
    CRNVariant nested;
    nested.SetObject(pOuter);
    EXPECT_EQ(3, nested.AsInt());
    EXPECT_EQ(RN_VARIANT_STRING, nested.GetRealType());
    // The chain now ends in a null object two levels down. Both the real kind and the conversion
    // have to notice that and answer empty and the default.
    pInner->m_value.SetType(RN_VARIANT_OBJECT);
    EXPECT_EQ(RN_VARIANT_EMPTY, nested.GetRealType());
    EXPECT_EQ(-1, nested.AsInt(-1));

    // Null references read as empty and refuse writes; nothing is dereferenced.
    CRNVariant nullObject;
    nullObject.SetType(RN_VARIANT_OBJECT);
    EXPECT_EQ(RN_VARIANT_EMPTY, nullObject.GetRealType());
    expectThrow<ERNNullObjectException>([&] { nullObject.SetValue(number); }, "write to null object");
    // The refused write left the variant as it was and did not turn it into a double.
    EXPECT_EQ(RN_VARIANT_OBJECT, nullObject.GetType());
    CRNVariant nullRef;
    nullRef.SetType(RN_VARIANT_VARIANT_PTR);
    expectThrow<ERNNullObjectException>([&] { nullRef.SetValue(number); }, "write to null reference");
    // The variant held 1.5 before, so an empty result shows that the old value was replaced.
    value.SetValue(nullObject);
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(RNVariantTest, ConvertTo)
{
    CRNVariant source, v;
    source.SetText("300", 72);
    // The text is read as 300 and narrowed to a byte: 300 - 256 = 44.
    v.ConvertTo(RN_VARIANT_BYTE, source);
    EXPECT_EQ(44, v.GetByte());
    // The source is unchanged by a conversion, so the same text serves for several kinds in turn.
    v.ConvertTo(RN_VARIANT_DOUBLE, source);
    EXPECT_EQ(300.0, v.GetDouble());
    v.ConvertTo(RN_VARIANT_BOOL, source);
    EXPECT_TRUE(v.GetBool());
    v.ConvertTo(RN_VARIANT_SOCKET_ADDRESS, source);
    // Just the kind is checked, since the text "300" is a number and not a dotted address.
    EXPECT_EQ(RN_VARIANT_SOCKET_ADDRESS, v.GetType());
    // 258 is 0x0102, so its four bytes, low byte first, are 02 01 00 00.
    source.SetInt(258);
    v.ConvertTo(RN_VARIANT_STRING, source);
    EXPECT_EQ("258", textOf(v.GetString()));
    v.ConvertTo(RN_VARIANT_BINARY, source);
    EXPECT_EQ("02010000", hexOf(v.AsBinary()));
    v.ConvertTo(RN_VARIANT_EMPTY, source);
    EXPECT_TRUE(v.IsEmpty());
    source.SetText("2010/07/01 09:05:03", 72);
    v.ConvertTo(RN_VARIANT_DATETIME, source);
    EXPECT_EQ(2010, v.GetDateTime().GetYear());

    // A converted copy of a reference is the value, never the reference...
    CRNVariant reference;
    reference.SetVariantPtr(held(9));
    // The kind int64 is taken from the request and the number 9 from the variable behind the
    // reference.
    v.ConvertTo(RN_VARIANT_INT64, reference);
    EXPECT_EQ(9, v.GetInt64());
    // ...except for the reference kinds, which take only their own kind.
    v.ConvertTo(RN_VARIANT_VARIANT_PTR, reference);
    EXPECT_EQ(reference.GetVariantPtr(), v.GetVariantPtr());
    // The source is a string and there is no pointer to take from it, so the target ends up empty
    // and does not keep its previous pointer.
    v.ConvertTo(RN_VARIANT_VARIANT_PTR, source);
    EXPECT_TRUE(v.IsEmpty());
    CRNVariant objectRef;
    objectRef.SetObject(object("x"));
    v.ConvertTo(RN_VARIANT_OBJECT, objectRef);
    EXPECT_EQ(objectRef.GetObject(), v.GetObject());
    // The source is a variant reference, not an object, and one reference kind is not turned into
    // the other.
    v.ConvertTo(RN_VARIANT_OBJECT, reference);
    EXPECT_TRUE(v.IsEmpty());

    // A kind beyond the known ones changes nothing; converting into itself is safe.
    v.SetInt(4);
    // 21 is the first number above RN_VARIANT_OBJECT, the last known kind.
    v.ConvertTo(static_cast<RNVariantType>(21), source);
    EXPECT_EQ(4, v.GetInt());
    // Source and target are the same variant, so the int has to be read before the new string
    // replaces it.
    v.ConvertTo(RN_VARIANT_STRING, v);
    EXPECT_EQ("4", textOf(v.GetString()));
}

TEST_F(RNVariantTest, XmlDocumentValues)
{
    const char szText[] = "<root a=\"1\"><item>x</item></root>";
    CRNVariant doc;
    setXml(doc, szText);
    // The root element belongs to the document inside doc and may be used while that document is
    // unchanged.
    const CRNXmlElement* pRoot = doc.GetXmlDocument().GetDocumentElement();
    ASSERT_NE(nullptr, pRoot);
    EXPECT_EQ("root", textOf(pRoot->GetNodeName()));
    // The size of a document is the length of its serialised text, not of the text it was parsed
    // from.
    EXPECT_EQ(doc.AsString().GetLength(), doc.GetSize());
    EXPECT_FALSE(doc.IsNumeric());

    // A copy is deep and equal; the same document again changes nothing.
    CRNVariant copy;
    copy.SetXmlDocument(doc.GetXmlDocument());
    // Each variant has its own document, so equality below comes from comparing contents and not
    // addresses.
    EXPECT_NE(&doc.GetXmlDocument(), &copy.GetXmlDocument());
    EXPECT_TRUE(copy.IsEqual(doc));
    // The first SetXmlDocument marked the copy; without clearing the flag the repeated call could
    // not be judged.
    copy.ResetModified();
    copy.SetXmlDocument(doc.GetXmlDocument());
    EXPECT_FALSE(RNModifiedFlag::Of(copy));
    CRNVariant other;
    // The two documents differ in the value of one attribute, which is enough to make them
    // unequal.
    setXml(other, "<root a=\"2\"><item>x</item></root>");
    EXPECT_FALSE(other.IsEqual(doc));
    copy.AssignFrom(other, false);
    EXPECT_TRUE(RNModifiedFlag::Of(copy));
    EXPECT_TRUE(copy.IsEqual(other));

    // Equality needs a document on the other side; its text is not enough.
    CRNVariant text;
    // The text is the exact serialised form of doc, so the different answers below come from the
    // direction of the comparison and not from the contents.
    text.SetText(doc.AsString().GetBuffer(), RN_ENCODING_UTF8);
    EXPECT_FALSE(doc.IsEqual(text));
    // Here the left kind is string, so doc is converted to its text and the two texts match.
    EXPECT_TRUE(text.IsEqual(doc));

    // Reloading a document variant keeps the flag; text that is no XML empties it
    // without an exception.
    copy.ResetModified();
    setXml(copy, szText);
    // The copy held the document with a="2" until now, so equality with doc shows that the
    // contents were replaced.
    EXPECT_TRUE(copy.IsEqual(doc));
    EXPECT_FALSE(RNModifiedFlag::Of(copy));
    const char* const badTexts[] = {"no xml at all", "<a><b></a>", ""};
    for (const char* szBad : badTexts)
    {
        CRNVariant bad;
        bad.SetText(szBad, RN_ENCODING_UTF8);
        // The text variant is converted in place, which also shows that a failed parse does not
        // leave the old string behind.
        bad.ConvertTo(RN_VARIANT_XML_DOCUMENT, bad);
        EXPECT_TRUE(bad.IsEmpty()) << szBad;
    }
    // A document taken from a reference is copied.
    CRNVariant reference, fromReference;
    reference.SetVariantPtr(&doc);
    // The conversion follows the reference to doc and gives the target a document, not a
    // reference.
    fromReference.ConvertTo(RN_VARIANT_XML_DOCUMENT, reference);
    EXPECT_TRUE(fromReference.IsEqual(doc));
    // The flag of doc has not been reset since it was parsed, so the suffix for a modified variant
    // is part of the expected text.
    EXPECT_EQ(
        0, doc.ToDebugString().Compare(CRNString(("[" + textOf(doc.AsString()) + "](is modify)").c_str())));
}

TEST_F(RNVariantTest, DebugText)
{
    struct Case
    {
        std::function<void(CRNVariant&)> make;
        // Chosen separately from the setup, because the setters would otherwise mark the variant
        // in nearly every case.
        bool bModified;
        const char* szText;
    };
    // A string with contents is followed by its bytes in hex, so "ab" gives 6162; an empty string
    // has no such part. For UTF-16 the text is shown in readable form with the name of its
    // encoding, and the hex keeps the original bytes, such as 61006200.
    const Case cases[] = {
        {[](CRNVariant& v) { v.SetInt(7); }, false, "[7]"},
        {[](CRNVariant&) {}, false, "[<Empty>]"},
        {[](CRNVariant& v) { v.SetText("ab", 72); }, true, "[ab][binary:6162](is modify)"},
        {[](CRNVariant& v) { v.SetType(RN_VARIANT_STRING); }, false, "[]"},
        {[](CRNVariant& v) { v.SetType(RN_VARIANT_BINARY); }, false, "[binary:]"},
        {[](CRNVariant& v) { v.SetBinaryData("\x01\xAB", 2); }, false, "[binary:01AB]"},
        {[](CRNVariant& v) { v.SetString(CRNString("a\0b\0", 4, RN_ENCODING_UTF16LE)); }, false,
         "[ab[UTF-16LE]][binary:61006200]"},
        {[](CRNVariant& v) { v.SetString(CRNString("\0a", 2, RN_ENCODING_UTF16BE)); }, false,
         "[a[UTF-16BE]][binary:0061]"},
        {[](CRNVariant& v) { v.SetText("ab", RN_ENCODING_ISO_8859_1); }, false, "[][binary:6162]"},
        {[](CRNVariant& v) { v.SetDouble(0.5); }, true, "[0.5](is modify)"},
        {[](CRNVariant& v) { v.SetSocketAddress(address("10.0.0.1", 80)); }, false, "[10.0.0.1]"},
        {[this](CRNVariant& v) { v.SetVariantPtr(held(3)); }, false, "[3]"},
        {[](CRNVariant& v) { v.SetType(RN_VARIANT_OBJECT); }, false, "[]"},
    };
    for (const Case& c : cases)
    {
        CRNVariant v;
        c.make(v);
        // Has to come after the setup, whose setters would overwrite the flag.
        v.SetModified(c.bModified);
        const CRNString text = v.ToDebugString();
        EXPECT_EQ(c.szText, textOf(text));
        // The debug text is UTF-8 even when the variant holds a string in another encoding.
        EXPECT_EQ(RN_ENCODING_UTF8, text.GetEncoding());
    }
}
