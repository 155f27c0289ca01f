// Tests of the encoding tables, code pages and conversions; expected bytes come from Python's codecs.
#include "RNEncoding.h"
#include "RNIconvWrapper.h"
#include "RNString.h"
#include "RNStringTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

// Switches the converter's ready flag, to see the functions as before and after its life.
class CRNIconvWrapperTestAccess
{
public:
    // GetReady() runs before the flag is written, so that building the converter on first use
    // cannot come later and undo the value set here.
    static void SetReady(bool bReady)
    {
        CRNIconvWrapper::GetReady();
        CRNIconvWrapper::s_bReady = bReady;
    }
};

namespace
{
// Tags a literal as UTF-8, the source encoding of most conversions below.
CRNString utf8(const char* sz)
{
    return CRNString(sz, RN_ENCODING_UTF8);
}

// Built during static initialisation: the converter is built on first use, whatever the link order.
const CRNString g_strBuiltBeforeMain("a\0b\0", 4, RN_ENCODING_UTF16LE);
// Depends on the string defined just above. Within one source file such objects are initialised in
// the order of their definitions, so the two must not change places.
const CRNString g_strConvertedBeforeMain = g_strBuiltBeforeMain.Convert(RN_ENCODING_UTF8);

// The converter is unready for the life of one object.
struct NotReady
{
    NotReady() { CRNIconvWrapperTestAccess::SetReady(false); }
    // Restores the flag even when an assertion leaves the test early; otherwise every later test
    // would meet an unready converter.
    ~NotReady() { CRNIconvWrapperTestAccess::SetReady(true); }
};
} // namespace

// Checks each pair in both directions, id to name and name back to id. The lookup by name must
// therefore tell close spellings apart, such as SHIFT_JIS (42) and Shift_JISX0213 (106).
TEST(RNIconvWrapperTest, NamesAndIds)
{
    const struct
    {
        RNEncodingId nId;
        const char* szName;
    } cases[] = {
        {0, "ASCII"},
        {1, "ISO-8859-1"},
        {15, "KOI8-RU"},
        {42, "SHIFT_JIS"},
        {43, "CP932"},
        {62, "Georgian-Academy"},
        {72, "UTF-8"},
        {79, "UTF-16"},
        {80, "UTF-16BE"},
        {81, "UTF-16LE"},
        {89, "UCS-4-INTERNAL"},
        {104, "CP864"},
        {106, "Shift_JISX0213"},
        {109, "RISCOS-LATIN1"},
    };
    for (const auto& c : cases)
    {
        CRNString strName = RNGetEncodingName(c.nId);
        EXPECT_EQ(std::string(c.szName), strName.GetBuffer()) << c.nId;
        EXPECT_EQ(RN_ENCODING_UTF8, strName.GetEncoding());
        EXPECT_EQ(c.nId, RNGetEncodingByName(c.szName)) << c.szName;
    }
    // Ids outside the table give an empty name, not an error: 110 is the first after the last
    // listed id, 109. -1 is not among these cases because it stands for the current encoding.
    EXPECT_EQ(0, RNGetEncodingName(110).GetLength());
    EXPECT_EQ(0, RNGetEncodingName(-2).GetLength());
    EXPECT_EQ(0, RNGetEncodingName(999).GetLength());
    // Names match exactly, case included.
    EXPECT_EQ(RN_ENCODING_NONE, RNGetEncodingByName("utf-8"));
    EXPECT_EQ(RN_ENCODING_NONE, RNGetEncodingByName("UTF8"));
    EXPECT_EQ(RN_ENCODING_NONE, RNGetEncodingByName(""));
    EXPECT_EQ(RN_ENCODING_NONE, RNGetEncodingByName(nullptr));
    // "MBCS" is accepted as a name for whatever the current encoding is.
    EXPECT_EQ(RNGetCurrentEncoding(), RNGetEncodingByName("MBCS"));
}

// The class is 1 for narrow encodings that can be converted, 2 for the UTF-16 ids and -1 for the
// rest. Rows sit on both sides of the range edges: 15 gives -1, 16 and 23 give 1, 24 gives -1
// again.
TEST(RNIconvWrapperTest, ConversionClassAndUnitWidth)
{
    const struct
    {
        RNEncodingId nId;
        int nClass;
        int nUnitWidth;
    } cases[] = {
        {-2, -1, 1}, {-1, 1, 1},  {0, 1, 1},    {1, -1, 1},   {15, -1, 1},  {16, 1, 1},   {23, 1, 1},
        {24, -1, 1}, {35, -1, 1}, {36, 1, 1},   {38, 1, 1},   {39, -1, 1},  {41, -1, 1},  {42, 1, 1},
        {43, 1, 1},  {44, -1, 1}, {53, 1, 1},   {58, 1, 1},   {66, 1, 1},   {69, 1, 1},   {72, 1, 1},
        {73, -1, 1}, {78, -1, 1}, {79, 2, 2},   {80, 2, 2},   {81, 2, 2},   {82, -1, 1},  {89, -1, 1},
        {90, 1, 1},  {104, 1, 1}, {105, -1, 1}, {109, -1, 1}, {110, -1, 1}, {999, -1, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.nClass, RNGetEncodingByteWidth(c.nId)) << c.nId;
        // The unit width is 2 for ids 79 to 81 and 1 elsewhere, even for ids whose class is -1, so
        // it does not tell whether an id can be converted.
        EXPECT_EQ(c.nUnitWidth, RNGetEncodingUnitWidth(c.nId)) << c.nId;
    }
}

// 0 means that the id has no code page of its own here, as for the UTF-16 ids and unlisted ones.
// It does not mirror the conversion class: id 0 has class 1 and still gives 0. Two ids may share a
// page, as 42 and 43 share 932.
TEST(RNIconvWrapperTest, CodePages)
{
    const struct
    {
        RNEncodingId nId;
        RN_ULONG nCodePage;
    } cases[] = {
        {0, 0},      {1, 0},      {16, 1250}, {18, 1252}, {21, 1257}, {22, 850}, {23, 866},
        {36, 1255},  {38, 862},   {42, 932},  {43, 932},  {53, 950},  {58, 949}, {66, 874},
        {69, 1133},  {72, 65001}, {79, 0},    {80, 0},    {81, 0},    {90, 437}, {94, 853},
        {103, 1125}, {104, 864},  {105, 0},   {-2, 0},    {999, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nCodePage, RNGetCodePage(c.nId)) << c.nId;
    // -1 is resolved to the current encoding before the lookup, so both calls must agree on any
    // machine.
    EXPECT_EQ(RNGetCodePage(RNGetCurrentEncoding()), RNGetCodePage(-1));
}

// The current encoding depends on the machine's locale, so the test checks rules that hold for any
// locale instead of one fixed id.
TEST(RNIconvWrapperTest, CurrentEncodingIsANarrowIdOrUnknown)
{
    RNEncodingId nCurrent = RNGetCurrentEncoding();
    // A locale that is not recognised gives RN_ENCODING_NONE, which has no narrow class, so the
    // class is checked only for a known id.
    if (nCurrent != RN_ENCODING_NONE)
    {
        EXPECT_EQ(1, RNGetEncodingByteWidth(nCurrent));
    }
    EXPECT_EQ(bytesOf(RNGetEncodingName(nCurrent)), bytesOf(RNGetEncodingName(-1)));
}

TEST(RNIconvWrapperTest, CodePagesAgainstPythonCodecs)
{
    // Each row holds one text twice, in UTF-8 and in the id's code page. In the row for 18, C3 A9
    // becomes E9 and the three bytes E2 82 AC become the single byte 80. Hex escapes keep the test
    // independent of the charset of the source file.
    const struct
    {
        RNEncodingId nId;
        const char* szUtf8;
        const char* szEncoded;
    } cases[] = {
        {16, "\x5A\x61\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\x20\x67\xC4\x99\xC5\x9B\x6C\xC4\x85",
         "\x5A\x61\xBF\xF3\xB3\xE6\x20\x67\xEA\x9C\x6C\xB9"},
        {17, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\x2C\x20\xD0\xBC\xD0\xB8\xD1\x80",
         "\xCF\xF0\xE8\xE2\xE5\xF2\x2C\x20\xEC\xE8\xF0"},
        {18, "\x43\x61\x66\xC3\xA9\x20\xE2\x82\xAC\x35\x20\xE2\x80\x93\x20\x6E\x61\xC3\xAF\x76\x65",
         "\x43\x61\x66\xE9\x20\x80\x35\x20\x96\x20\x6E\x61\xEF\x76\x65"},
        {19, "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
         "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1"},
        {20, "\x49\xC5\x9F\xC4\xB1\x6B\x20\xC4\x9F\xC3\xBC\xC5\x9F", "\x49\xFE\xFD\x6B\x20\xF0\xFC\xFE"},
        {21, "\xC4\x84\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE",
         "\xC0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE"},
        {22, "\xC3\x91\x61\x6E\x64\xC3\xBA\x20\xC3\xA7\x20\xC3\xBC", "\xA5\x61\x6E\x64\xA3\x20\x87\x20\x81"},
        {23, "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA\x20\xD0\xB2", "\xF0\xA6\xA8\xAA\x20\xA2"},
        {36, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xF9\xEC\xE5\xED"},
        {37, "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xE3\xD1\xCD\xC8\xC7"},
        {38, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\x99\x8C\x85\x8D"},
        {42, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
         "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"},
        {43, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96\x7B\x8C\xEA"},
        {53, "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "\xA4\xA4\xA4\xE5\xA6\x72"},
        {58, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xC7\xD1\xB1\xB9\xBE\xEE"},
        {66, "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2",
         "\xC0\xD2\xC9\xD2\xE4\xB7\xC2"},
        {90, "\x47\x72\xC3\xB6\xC3\x9F\x65\x20\xC2\xBD\x20\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93",
         "\x47\x72\x94\xE1\x65\x20\xAB\x20\xB0\xB1\xB2"},
        {91, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
         "\x84\xA2\xA2\x9E\xA4\xA0\xA1\xE1"},
        {92, "\xC4\x84\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE",
         "\xB5\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8"},
        {93, "\x50\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1\x20\xC5\xBE\x6C\x75\xC5\xA5\x6F\x75\xC4\x8D\x6B\xC3\xBD",
         "\x50\xFD\xA1\x6C\x69\xE7\x20\xA7\x6C\x75\x9C\x6F\x75\x9F\x6B\xEC"},
        {95, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xDD\xE1\xB7\xEB\xA8\xE5"},
        {96, "\x49\xC5\x9F\xC4\xB1\x6B\x20\xC4\x9F\xC3\xBC\xC5\x9F", "\x49\x9F\x8D\x6B\x20\xA7\x81\x9F"},
        {98, "\x41\xC3\xA7\xC3\xA3\x6F\x20\xC3\xA7", "\x41\x87\x84\x6F\x20\x87"},
        {99, "\xC3\x9E\xC3\xB3\x72\xC3\xB0\x75\x72\x20\xC3\xB0", "\x8D\xA2\x72\x8C\x75\x72\x20\x8C"},
        {100, "\xC3\x89\x74\xC3\xA9\x20\xC3\xA0\x20\xC3\xA7", "\x90\x74\x82\x20\x85\x20\x87"},
        {101, "\xC3\x86\x72\xC3\xB8\x20\xC3\x85\x20\xC3\xB8", "\x92\x72\x9B\x20\x8F\x20\x9B"},
        {102, "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
         "\xB5\xD6\xE5\xE1\xE6\x9D\xEB\xD6"},
    };
    for (const auto& c : cases)
    {
        CRNString strEncoded = utf8(c.szUtf8).Convert(c.nId);
        // The result must carry the target id, because a later Convert() takes its source encoding
        // from that tag.
        EXPECT_EQ(c.nId, strEncoded.GetEncoding());
        EXPECT_EQ(std::string(c.szEncoded), bytesOf(strEncoded)) << "to id " << c.nId;
        // The way back starts from the table's bytes and not from strEncoded, so an error in one
        // direction cannot cancel out an error in the other.
        CRNString strBack = CRNString(c.szEncoded, c.nId).Convert(RN_ENCODING_UTF8);
        EXPECT_EQ(RN_ENCODING_UTF8, strBack.GetEncoding());
        EXPECT_EQ(std::string(c.szUtf8), bytesOf(strBack)) << "from id " << c.nId;
    }
}

TEST(RNIconvWrapperTest, Utf16ByteOrders)
{
    // "a", U+00E9, U+65E5 and U+1F600 (a surrogate pair), as Python's utf-16-le/-be give them.
    const char* szUtf8 = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
    // The explicit 10 is needed because the bytes contain NULs: three single units and one
    // surrogate pair make 5 units of 2 bytes. For the pair, 0x1F600 - 0x10000 = 0xF600, whose
    // upper ten bits give D83D and lower ten bits DE00.
    const std::string strLE("\x61\x00\xE9\x00\xE5\x65\x3D\xD8\x00\xDE", 10);
    const std::string strBE("\x00\x61\x00\xE9\x65\xE5\xD8\x3D\xDE\x00", 10);
    // Id 79 names no byte order; it is expected to give the same big-endian bytes as 80, with no
    // byte order mark in front.
    const struct
    {
        RNEncodingId nId;
        const std::string* pExpected;
    } cases[] = {{79, &strBE}, {80, &strBE}, {81, &strLE}};
    for (const auto& c : cases)
    {
        CRNString strWide = utf8(szUtf8).Convert(c.nId);
        EXPECT_EQ(c.nId, strWide.GetEncoding());
        EXPECT_EQ(2, strWide.GetUnitWidth());
        EXPECT_EQ(*c.pExpected, bytesOf(strWide)) << c.nId;
        EXPECT_EQ(szUtf8, bytesOf(strWide.Convert(RN_ENCODING_UTF8))) << c.nId;
    }
    // Between the UTF-16 ids the units are swapped (the names differ, so 79 to 80 converts too).
    EXPECT_EQ(strLE, bytesOf(utf8(szUtf8).Convert(80).Convert(81)));
    // Goes from little-endian units to id 79, which again must come out big-endian.
    EXPECT_EQ(strBE, bytesOf(utf8(szUtf8).Convert(81).Convert(79)));
    // Wide to narrow code page.
    CRNString strCp932 = CRNString("\x61\x00\xE5\x65", 4, 81).Convert(43);
    // The two units, 4 bytes, become 3 bytes: one for 'a' and two for U+65E5.
    EXPECT_EQ("a\x93\xFA", bytesOf(strCp932));
}

TEST(RNIconvWrapperTest, SpecialCasesOfConvertEncoding)
{
    // Empty input: an empty string tagged with the target, whatever it is.
    CRNString strEmpty = RNConvertEncoding(72, "abc", 0, 999);
    // Zero length is settled before the target is judged: 999 is not a listed id, yet the result
    // carries it instead of RN_ENCODING_NONE.
    EXPECT_EQ(0, strEmpty.GetLength());
    EXPECT_EQ(999, strEmpty.GetEncoding());
    // Equal names copy, tagged with the source.
    CRNString strCopy = RNConvertEncoding(72, "abc", 3, 72);
    EXPECT_EQ("abc", bytesOf(strCopy));
    EXPECT_EQ(72, strCopy.GetEncoding());
    // -1 and the id it stands for have the same name, so the bytes are copied. The tag stays -1 as
    // passed in and is not replaced by the resolved id.
    CRNString strCurrent = RNConvertEncoding(-1, "abc", 3, RNGetCurrentEncoding());
    EXPECT_EQ("abc", bytesOf(strCurrent));
    EXPECT_EQ(-1, strCurrent.GetEncoding());
    // Ids beyond the table have empty names, and two empty names count as equal, so even 200 to
    // 300 is a copy tagged with the source.
    CRNString strUnlisted = RNConvertEncoding(200, "abc", 3, 300);
    EXPECT_EQ("abc", bytesOf(strUnlisted));
    EXPECT_EQ(200, strUnlisted.GetEncoding());
    // Ids outside the convertible classes fail with -2.
    for (RNEncodingId nSource : {1, 72})
    {
        // Covers each side in turn: with source 1 it is the source that cannot be converted, and
        // with source 72 it is the target, 73.
        RNEncodingId nTarget = nSource == 1 ? 72 : 73;
        CRNString strFailed = RNConvertEncoding(nSource, "abc", 3, nTarget);
        EXPECT_EQ(0, strFailed.GetLength());
        EXPECT_EQ(RN_ENCODING_NONE, strFailed.GetEncoding());
    }
    // SHIFT_JIS and CP932 have different names: converted through code page 932 on both sides.
    CRNString strSjis = RNConvertEncoding(42, "\x93\xFA\x96\x7B", 4, 43);
    // The bytes come out unchanged, but the tag is now the target, 43; a copy would have kept 42.
    EXPECT_EQ("\x93\xFA\x96\x7B", bytesOf(strSjis));
    EXPECT_EQ(43, strSjis.GetEncoding());
}

TEST(RNIconvWrapperTest, InputEndsAtNulOrLength)
{
    // The NUL at index 2 ends the input although the length says 5. The 4 bytes of the result are
    // "ab" as two units, with the terminator not counted.
    CRNString strNul = RNConvertEncoding(72, "ab\0cd", 5, 81);
    EXPECT_EQ(std::string("a\0b\0", 4), bytesOf(strNul));
    // Input that is not terminated is read only within its length.
    const char aUnterminated[4] = {'a', 'b', 'c', 'd'};
    // Three of the four bytes are converted; a 'd' in the result would mean that the input was
    // read past its length.
    EXPECT_EQ(std::string("a\0b\0c\0", 6), bytesOf(RNConvertEncoding(72, aUnterminated, 3, 81)));
    const char aWide[6] = {'x', 0, 'y', 0, 'z', 0};
    // The length of wide input is given in bytes, not units: 4 bytes are 'x' and 'y', and 'z'
    // stays out.
    EXPECT_EQ("xy", bytesOf(RNConvertEncoding(81, aWide, 4, 72)));
    // A wide input of odd length drops its half unit.
    EXPECT_EQ("xy", bytesOf(RNConvertEncoding(81, aWide, 5, 72)));
}

// Characters that cannot be converted do not fail the call: a narrow code page gets '?', a Unicode
// target gets U+FFFD, and the neighbours survive. The literals are split before 'b' because a hex
// escape takes in every hex digit that follows it.
TEST(RNIconvWrapperTest, UnconvertibleInputIsReplaced)
{
    // Python: "日".encode("cp1252", "replace") and b"\xff".decode("utf-8", "replace").
    EXPECT_EQ("a?b", bytesOf(utf8("a\xE6\x97\xA5"
                                  "b")
                                 .Convert(18)));
    // The byte FF cannot occur in valid UTF-8, so it alone becomes U+FFFD, stored little-endian as
    // FD FF between 'a' and 'b'.
    EXPECT_EQ(std::string("a\0\xFD\xFF"
                          "b\0",
                          6),
              bytesOf(utf8("a\xFF"
                           "b")
                          .Convert(81)));
    // A lone surrogate becomes U+FFFD in UTF-8.
    const char aLone[6] = {'a', 0, 0x00, static_cast<char>(0xD8), 0, 0};
    // D800 is the first half of a surrogate pair, and the input ends right after it, so there is
    // no character to form.
    EXPECT_EQ("a\xEF\xBF\xBD", bytesOf(RNConvertEncoding(81, aLone, 4, 72)));
}

TEST(RNIconvWrapperTest, TranscodingBuffers)
{
    // Starts at -1 so that the checks below show that the function sets it.
    RN_LONG nLength = -1;
    RN_BYTE* pWide = RNMultiByteToUtf16(72, "ab", 80, &nLength);
    ASSERT_NE(nullptr, pWide);
    // The length counts bytes without the terminator: two units make 4, while the buffer holds 6,
    // with a two-byte NUL at the end.
    EXPECT_EQ(4, nLength);
    EXPECT_EQ(std::string("\0a\0b\0\0", 6), std::string(reinterpret_cast<char*>(pWide), 6));
    // No input length is passed: the function relies on the two-byte terminator that the first
    // call wrote. nLength is output only, going from 4 to 2.
    char* pNarrow = RNUtf16ToMultiByte(80, pWide, 72, &nLength);
    ASSERT_NE(nullptr, pNarrow);
    EXPECT_EQ(2, nLength);
    EXPECT_EQ(std::string("ab\0", 3), std::string(pNarrow, 3));
    // The caller owns both buffers and must release them with delete[].
    delete[] pWide;
    delete[] pNarrow;
    // Null input gives a null buffer and also resets the length, which still held 2 from the call
    // before.
    EXPECT_EQ(nullptr, RNMultiByteToUtf16(72, nullptr, 81, &nLength));
    EXPECT_EQ(0, nLength);
    EXPECT_EQ(nullptr, RNUtf16ToMultiByte(81, nullptr, 72, &nLength));
    EXPECT_EQ(0, nLength);
}

TEST(RNIconvWrapperTest, RoutesOverTerminatedText)
{
    EXPECT_EQ(std::string("a\0", 2), bytesOf(RNConvertNarrowToWide(72, "a", 81)));
    // Wide text needs a terminator of two zero bytes. The literal spells out the high byte of 'a'
    // and one zero; its own closing NUL supplies the other.
    EXPECT_EQ("a", bytesOf(RNConvertWideToNarrow(81, "a\0\0", 72)));
    // Between narrow encodings the byte count may change: the two bytes C3 A9 become the single
    // E9.
    EXPECT_EQ("\xE9", bytesOf(RNConvertNarrowToNarrow(72, "\xC3\xA9", 18)));
    EXPECT_EQ(std::string("\0a", 2), bytesOf(RNConvertWideToWide(81, "a\0\0", 80)));
}

TEST(RNIconvWrapperTest, StringsOfStaticInitialisationSeeTheConverter)
{
    // A string made while the converter is unready would have unit width 1, so the 2 shows that it
    // was ready before main().
    EXPECT_EQ(2, g_strBuiltBeforeMain.GetUnitWidth());
    EXPECT_EQ(4, g_strBuiltBeforeMain.GetLength());
    EXPECT_EQ("ab", bytesOf(g_strConvertedBeforeMain));
}

TEST(RNIconvWrapperTest, BeforeAndAfterTheConverterEverythingIsUnknown)
{
    // Declared first and so destroyed last: the strings made below still go away while the
    // converter is unready.
    NotReady notReady;
    EXPECT_EQ(RN_ENCODING_NONE, RNGetCurrentEncoding());
    EXPECT_EQ(RN_ENCODING_NONE, RNGetEncodingByName("UTF-8"));
    EXPECT_EQ(RN_ENCODING_NONE, RNGetEncodingByName("MBCS"));
    EXPECT_EQ(0, RNGetEncodingName(72).GetLength());
    EXPECT_EQ(1, RNGetEncodingUnitWidth(81));
    // Part of the code pages are known without the converter: 932 and 65001 are still given, while
    // id 18 gives 0 instead of its usual 1252.
    EXPECT_EQ(932u, RNGetCodePage(42));
    EXPECT_EQ(65001u, RNGetCodePage(72));
    EXPECT_EQ(0u, RNGetCodePage(18));
    // The class depends on the id alone, so it stays 2 while the unit width of the same id falls
    // to 1.
    EXPECT_EQ(2, RNGetEncodingByteWidth(81));
    // A string made now gets width 1 whatever its id.
    CRNString strWide(81);
    EXPECT_EQ(1, strWide.GetUnitWidth());
    // No conversion is passed off as a copy; only the same id copies.
    CRNString strFailed = RNConvertEncoding(72, "abc", 3, 81);
    // Names are empty while the converter is unready, so the rule that equal names mean a copy
    // would match any two ids. The failure has to be reported instead, or UTF-8 bytes would pass
    // for UTF-16.
    EXPECT_EQ(0, strFailed.GetLength());
    EXPECT_EQ(RN_ENCODING_NONE, strFailed.GetEncoding());
    CRNString strSame = RNConvertEncoding(72, "abc", 3, 72);
    EXPECT_EQ("abc", bytesOf(strSame));
    EXPECT_EQ(72, strSame.GetEncoding());
}
