// Tests of CRNString: storage and growth, assignment, comparison, searching, substrings and case.
#include "RNString.h"
#include "RNStringTestHelpers.h"

#include "RNTestCaught.h"
#include "RNTestStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Checks what callers of a byte string with an encoding id can rely on, reading its bytes back
// through bytesOf. The id decides the unit width, so many cases run once with 72 (UTF-8, one byte
// per unit) and once with 81 (UTF-16LE, two bytes per unit). Lengths and search positions are
// counted in bytes in either width, while the GetCharCount and MidChars group counts UTF-16 units.
// The comparison is also checked against a slow reference, unitWalk, over a generated set of
// texts. Each test builds its own strings, so the tests need no order.
TEST(RNStringTest, NewStringHasNoBuffer)
{
    CRNString str;
    EXPECT_EQ(72, str.GetEncoding());
    EXPECT_EQ(1, str.GetUnitWidth());
    EXPECT_EQ(0, str.GetLength());
    EXPECT_STREQ("", str.GetBuffer());
    // Reading through the wide pointer is allowed even at width 1 with no buffer, so the empty
    // text must offer a zero unit of two bytes here.
    EXPECT_EQ(0, str.GetBufferW()[0]);
    EXPECT_EQ(0, str.GetAt(0));
    EXPECT_FALSE(str.IsNumeric());
    EXPECT_EQ(0, str.GetCharCount());
    CRNString strWide(81);
    EXPECT_EQ(2, strWide.GetUnitWidth());
    // A null text is taken as empty, yet the id passed with it is still stored.
    CRNString strNull(static_cast<const char*>(nullptr), 81);
    EXPECT_EQ(0, strNull.GetLength());
    EXPECT_EQ(81, strNull.GetEncoding());
}

TEST(RNStringTest, CapacityGrowsInStepsOf64)
{
    // Reserve keeps the content while the capacity suffices and drops it when it reallocates,
    // which shows the capacity: 64 for 'abc', 128 once 64 bytes are held.
    CRNString str;
    str.AppendText("abc");
    // The terminator counts towards the capacity: 63 + 1 = 64 still fits, while 64 + 1 = 65 forces
    // a new buffer, and with it the loss of the content.
    str.Reserve(63);
    EXPECT_EQ("abc", bytesOf(str));
    str.Reserve(64);
    EXPECT_EQ(0, str.GetLength());

    CRNString strLong;
    strLong.AppendText("abc");
    // 3 + 61 = 64 bytes of text need 65 with the terminator, so this append moves the string to
    // the next step of 128. Unlike Reserve, an append carries the content over.
    strLong.AppendText(std::string(61, 'x').c_str());
    EXPECT_EQ(64, strLong.GetLength());
    strLong.Reserve(127);
    EXPECT_EQ(64, strLong.GetLength());
    strLong.Reserve(128);
    EXPECT_EQ(0, strLong.GetLength());

    // With units of two bytes the terminator takes two.
    CRNString strWide(81);
    // AppendText adds the bytes as they are, without widening them, so two characters give a
    // length of 2 and not 4. The limit is then 62 + 2 = 64.
    strWide.AppendText("ab");
    strWide.Reserve(62);
    EXPECT_EQ(2, strWide.GetLength());
    strWide.Reserve(63);
    EXPECT_EQ(0, strWide.GetLength());
}

TEST(RNStringTest, FailedAllocationThrowsAndLeavesNoBuffer)
{
    // The text is there to show that it is lost: after the throw the string is empty but usable,
    // and a caller that catches the exception cannot count on the old content.
    CRNString str("abc");
    RNCaught caught = RNCatchOf([&] { str.Reserve(INT32_MAX); });
    EXPECT_EQ("ERNMemoryAllocException", caught.strClass);
    EXPECT_EQ("RNStd", caught.strModule);
    EXPECT_EQ("RNString", caught.strFile);
    EXPECT_EQ(0, str.GetLength());
    EXPECT_STREQ("", str.GetBuffer());
}

TEST(RNStringTest, ContentGrowsAcrossManyAppends)
{
    CRNString str;
    std::string expected;
    // 300 single appends pass the capacity steps at 64, 128, 192 and 256 bytes, so a byte lost or
    // doubled while the buffer is moved would show in the comparison with the std::string.
    for (int i = 0; i < 300; ++i)
    {
        str.AppendChar(static_cast<char>('a' + i % 26));
        expected += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(expected, bytesOf(str));
    // The terminator lies just behind the counted bytes and is not part of the length.
    EXPECT_EQ(0, str.GetBuffer()[str.GetLength()]);
    // Appending a string to itself reads its old buffer before that is released.
    str.Append(str);
    EXPECT_EQ(expected + expected, bytesOf(str));
}

TEST(RNStringTest, SetDataKeepsBytesBeforeFirstZeroUnit)
{
    // The length of 5 is passed because a literal with a zero inside cannot be measured by its
    // terminator. SetData cuts the data to 2 bytes, whereas AppendBytes below keeps all 5, zero
    // included.
    CRNString str("ab\0cd", 5, 72);
    EXPECT_EQ("ab", bytesOf(str));
    CRNString strAppended;
    strAppended.AppendBytes("ab\0cd", 5);
    EXPECT_EQ(5, strAppended.GetLength());
    EXPECT_EQ(std::string("ab\0cd", 5), bytesOf(strAppended));

    // Width 2 cuts at the first zero unit at an even offset, not at a zero byte.
    CRNString strWide("a\0\0b\0\0c\0", 8, 81);
    EXPECT_EQ(std::string("a\0\0b", 4), bytesOf(strWide));
    // Three bytes hold one whole unit and a half. The half, 'b', is dropped, so the length stays a
    // multiple of the unit width.
    CRNString strOdd("a\0b", 3, 81);
    EXPECT_EQ(std::string("a\0", 2), bytesOf(strOdd));

    // -2 keeps the present id; a length of 0 empties but sets the id.
    CRNString strKeep(81);
    // The bytes are cut by the width of the id that is kept, here 81: 'x' and its zero byte form
    // one non-zero unit.
    strKeep.SetData("x\0", 2, RN_ENCODING_NONE);
    EXPECT_EQ(81, strKeep.GetEncoding());
    strKeep.SetData("abc", 0, 18);
    EXPECT_EQ(0, strKeep.GetLength());
    EXPECT_EQ(18, strKeep.GetEncoding());
    EXPECT_EQ(1, strKeep.GetUnitWidth());

    // Data from the string's own buffer.
    CRNString strSelf("hello world");
    // The source lies inside the buffer being written, at offset 6 of 11 bytes. Releasing or
    // overwriting the buffer before these 5 bytes are taken would spoil the result.
    strSelf.SetData(strSelf.GetBuffer() + 6, 5, RN_ENCODING_NONE);
    EXPECT_EQ("world", bytesOf(strSelf));
}

TEST(RNStringTest, SetDataByName)
{
    CRNString str;
    str.SetDataByName("a\0", 2, "UTF-16LE");
    EXPECT_EQ(81, str.GetEncoding());
    EXPECT_EQ(2, str.GetLength());
    // An empty name and an unknown one both leave the id as the first call set it; neither raises
    // an error.
    str.SetDataByName("xyz", 3, "");
    EXPECT_EQ(81, str.GetEncoding());
    str.SetDataByName("xyz", 3, "no-such-charset");
    EXPECT_EQ(81, str.GetEncoding());
}

TEST(RNStringTest, WideTextAndEncodingTag)
{
    const RN_WCHAR szAb[] = {'a', 'b', 0};
    const RN_WCHAR szC[] = {'c', 0};
    CRNString str(81);
    str.AssignWide(szAb);
    EXPECT_EQ(std::string("a\0b\0", 4), bytesOf(str));
    EXPECT_EQ(2, str.GetCharCount());
    str.AppendWide(szC);
    EXPECT_EQ(6, str.GetLength());
    // The wide buffer is indexed by units, so unit 2 is the byte pair at offsets 4 and 5, although
    // GetLength reports 6 bytes.
    EXPECT_EQ('c', str.GetBufferW()[2]);
    EXPECT_EQ(0, str.GetBufferW()[3]);
    // A null wide text empties the string, as an empty text would.
    str.AssignWide(nullptr);
    EXPECT_EQ(0, str.GetLength());

    // SetEncoding re-tags without touching the bytes, and a wider unit gets its terminator.
    CRNString strTag(std::string(63, 'x').c_str(), 72);
    // 63 bytes and a terminator of one byte fill the first 64 bytes of capacity exactly. At width
    // 2 the terminator covers offsets 63 and 64, so the change of id has to make room for a 65th
    // byte.
    strTag.SetEncoding(81);
    EXPECT_EQ(2, strTag.GetUnitWidth());
    EXPECT_EQ(63, strTag.GetLength());
    EXPECT_EQ(0, strTag.GetBuffer()[63]);
    EXPECT_EQ(0, strTag.GetBuffer()[64]);
}

TEST(RNStringTest, AssignCopyAndMove)
{
    CRNString strSource("abc", 18);
    CRNString strCopy(strSource);
    EXPECT_EQ("abc", bytesOf(strCopy));
    EXPECT_EQ(18, strCopy.GetEncoding());
    // Different addresses show that a copy owns its own buffer, so changing or freeing one string
    // leaves the other alone.
    EXPECT_NE(strSource.GetBuffer(), strCopy.GetBuffer());

    // A source without buffer: Empty, then its id.
    CRNString strTarget("xyz");
    strTarget.Assign(CRNString(81));
    EXPECT_EQ(0, strTarget.GetLength());
    EXPECT_EQ(81, strTarget.GetEncoding());

    CRNString strMoved(std::move(strCopy));
    EXPECT_EQ("abc", bytesOf(strMoved));
    EXPECT_EQ(18, strMoved.GetEncoding());
    // The target held id 81 and no text before; the move brings in the text.
    strTarget = std::move(strMoved);
    EXPECT_EQ("abc", bytesOf(strTarget));
    // Assigning a string to itself must not release the buffer it is about to read.
    strTarget = strTarget;
    EXPECT_EQ("abc", bytesOf(strTarget));

    CRNString strChar;
    strChar.AssignChar('q');
    EXPECT_EQ("q", bytesOf(strChar));
    // A zero char stands for no text: assigning it empties the string and appending it adds
    // nothing, so no zero byte enters the data this way.
    strChar.AssignChar(0);
    EXPECT_EQ(0, strChar.GetLength());
    strChar.AppendChar(0);
    EXPECT_EQ(0, strChar.GetLength());
    // Each of these calls returns the string itself, which allows the chain. The null in
    // AssignText empties it, the null in AppendText changes nothing, and 'x' and 'y' remain.
    strChar.AssignText(nullptr).AppendText("x").AppendText(nullptr).AppendChar('y');
    EXPECT_EQ("xy", bytesOf(strChar));

    // Empty keeps the buffer; Free releases it.
    strChar.Empty();
    EXPECT_EQ(0, strChar.GetLength());
    // A freed string can still be read and gives an empty text.
    strChar.Free();
    EXPECT_EQ(0, strChar.GetLength());
    EXPECT_STREQ("", strChar.GetBuffer());
}

TEST(RNStringTest, ConvertByName)
{
    CRNString strWide = CRNString("ab").ConvertByName("UTF-16BE");
    EXPECT_EQ(80, strWide.GetEncoding());
    EXPECT_EQ(std::string("\0a\0b", 4), bytesOf(strWide));
    // Names are matched with regard to case, so the small letters are not recognised. The failure
    // shows as an empty string tagged RN_ENCODING_NONE, and callers have to check for that id to
    // tell it from an empty text.
    CRNString strFailed = CRNString("ab").ConvertByName("utf-16be");
    EXPECT_EQ(RN_ENCODING_NONE, strFailed.GetEncoding());
    EXPECT_EQ(0, strFailed.GetLength());
}

TEST(RNStringTest, GetAt)
{
    CRNString str("abc");
    EXPECT_EQ('a', str.GetAt(0));
    EXPECT_EQ('c', str.GetAt(2));
    // Index 3 equals the length and -1 lies before the text. Both give 0 instead of an error, so a
    // 0 does not tell the end from a zero byte in the data.
    EXPECT_EQ(0, str.GetAt(3));
    EXPECT_EQ(0, str.GetAt(-1));
}

TEST(RNStringTest, Compare)
{
    // Just the sign of the result is checked here. Bytes compare as unsigned values: 0xC3 sorts
    // after 'e' (0x65), while as a signed char it would be negative and sort before it.
    const struct
    {
        const char* szLeft;
        const char* szRight;
        int nSign;
    } cases[] = {
        {"", "", 0},     {"a", "", 1},      {"", "a", -1},      {"ab", "abc", -1},    {"abc", "ab", 1},
        {"b", "abc", 1}, {"abc", "abc", 0}, {"abc", "abd", -1}, {"\xC3\xA9", "e", 1}, {"A", "a", -1},
    };
    auto sign = [](int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); };
    for (const auto& c : cases)
    {
        CRNString strLeft(c.szLeft);
        CRNString strRight(c.szRight);
        EXPECT_EQ(c.nSign, sign(strLeft.Compare(strRight))) << c.szLeft << " / " << c.szRight;
        EXPECT_EQ(c.nSign, sign(strLeft.CompareText(c.szRight)));
        // Each operator must agree with the sign of Compare, so a row such as {"ab", "abc", -1}
        // makes <, <= and != true and the others false.
        EXPECT_EQ(c.nSign == 0, strLeft == strRight);
        EXPECT_EQ(c.nSign != 0, strLeft != c.szRight);
        EXPECT_EQ(c.nSign < 0, strLeft < strRight);
        EXPECT_EQ(c.nSign < 0, strLeft < c.szRight);
        EXPECT_EQ(c.nSign <= 0, strLeft <= strRight);
        EXPECT_EQ(c.nSign <= 0, strLeft <= c.szRight);
        EXPECT_EQ(c.nSign > 0, strLeft > strRight);
        EXPECT_EQ(c.nSign > 0, strLeft > c.szRight);
        EXPECT_EQ(c.nSign >= 0, strLeft >= strRight);
    }
    // A string with buffer and length 0 counts as empty; ids are ignored.
    CRNString strEmptied("x");
    strEmptied.Empty();
    EXPECT_EQ(0, strEmptied.Compare(CRNString()));
    EXPECT_EQ(0, CRNString("abc", 18).Compare(CRNString("abc", 72)));
    // Units of width 2: a proper prefix sorts first by its remaining byte count.
    EXPECT_LT(wide81("ab").Compare(wide81("abc")), 0);
    const RN_WCHAR szAb[] = {'a', 'b', 0};
    EXPECT_EQ(0, wide81("ab").CompareWide(szAb));
}

TEST(RNStringTest, CompareNoCase)
{
    EXPECT_EQ(0, CRNString("ABC").CompareNoCase(CRNString("abc")));
    EXPECT_EQ(0, CRNString("Hello").CompareNoCaseText("hELLO"));
    // After folding, the first two letters are equal and 'c' against 'd' decides, so the capitals
    // on the right do not affect the order.
    EXPECT_LT(CRNString("abc").CompareNoCaseText("ABD"), 0);
    // Only a-z fold: the UTF-8 texts of an accented capital and its small form differ.
    EXPECT_NE(0, CRNString("\xC3\x89").CompareNoCaseText("\xC3\xA9"));
    // '[' (0x5B) and '{' (0x7B) differ by 0x20, just as a capital and its small letter do. Folding
    // by that bit alone, without a check of the range, would make them equal.
    EXPECT_NE(0, CRNString("[").CompareNoCaseText("{"));
    // UTF-16 units of a-z fold in either byte order.
    EXPECT_EQ(0, wide81("ABC").CompareNoCase(wide81("abc")));
    // In big-endian order the letter is the second byte of its unit, so folding must accept the
    // zero byte on either side.
    CRNString strBE("\0a\0b", 4, 80);
    EXPECT_EQ(0, strBE.CompareNoCase(CRNString("\0A\0B", 4, 80)));
    const RN_WCHAR szAbc[] = {'A', 'b', 'C', 0};
    EXPECT_EQ(0, wide81("abc").CompareNoCaseWide(szAbc));
}

TEST(RNStringTest, UpperCaseUnit)
{
    CRNString str;
    // A unit of two bytes counts as a letter when one byte is zero and the other is in a-z; the
    // remaining units must come out unchanged. '{' follows directly on 'z' and checks the upper
    // end of the range.
    const struct
    {
        std::string source;
        std::string expected;
    } cases[] = {
        {"a", "A"},
        {"z", "Z"},
        {"{", "{"},
        {std::string("a\0", 2), std::string("A\0", 2)},
        {std::string("\0a", 2), std::string("\0A", 2)},
        {"ab", "ab"}, // two non-zero bytes: not a single ASCII letter
        {std::string("\0\0", 2), std::string("\0\0", 2)},
    };
    for (const auto& c : cases)
    {
        // The filler 0xEE is in none of the expected results, so an output byte that UpperCaseUnit
        // fails to write shows up.
        RN_BYTE aOut[2] = {0xEE, 0xEE};
        str.UpperCaseUnit(aOut, reinterpret_cast<const RN_BYTE*>(c.source.data()),
                          static_cast<int>(c.source.size()));
        EXPECT_EQ(c.expected, std::string(reinterpret_cast<char*>(aOut), c.source.size()));
    }
}

namespace
{
// The comparison as a walk over units of this string's width, each unit upper-cased by
// UpperCaseUnit for the case-blind form: the reference the optimised comparison must match.
int unitWalk(const std::string& left, const std::string& right, int nWidth, bool bNoCase)
{
    // Empty sides are settled first with plain 1, 0 or -1. Without this, "abc" against "" would
    // fall through to the byte count at the end and give 3.
    if (right.empty())
        return left.empty() ? 0 : 1;
    if (left.empty())
        return -1;
    // Holds no text; it is needed because UpperCaseUnit is a member function.
    CRNString strUnits;
    size_t i = 0;
    // Runs while both sides still hold a whole unit. Since i never passes either size, the
    // unsigned subtractions cannot wrap.
    for (; left.size() - i >= static_cast<size_t>(nWidth) && right.size() - i >= static_cast<size_t>(nWidth);
         i += static_cast<size_t>(nWidth))
    {
        // Two bytes are enough, as the callers pass a width of 1 or 2.
        RN_BYTE a[2];
        RN_BYTE b[2];
        memcpy(a, left.data() + i, static_cast<size_t>(nWidth));
        memcpy(b, right.data() + i, static_cast<size_t>(nWidth));
        if (bNoCase)
        {
            // Reads the unit from the original text and overwrites the copy, so the input strings
            // stay as they are.
            strUnits.UpperCaseUnit(a, reinterpret_cast<const RN_BYTE*>(left.data() + i), nWidth);
            strUnits.UpperCaseUnit(b, reinterpret_cast<const RN_BYTE*>(right.data() + i), nWidth);
        }
        // memcmp promises only a sign, so the result is reduced to -1 or 1; the test compares
        // exact values, not signs.
        const int n = memcmp(a, b, static_cast<size_t>(nWidth));
        if (n != 0)
            return n < 0 ? -1 : 1;
    }
    // With all shared units equal, the difference in remaining bytes decides: "ab" against "abcd"
    // gives 0 - 2 = -2. At width 2 a single odd byte at the end counts by its length and not by
    // its value, so 3 bytes against 5 with an equal first unit give 1 - 3 = -2.
    return static_cast<int>(left.size() - i) - static_cast<int>(right.size() - i);
}

CRNString rawString(const std::string& bytes, RNEncodingId nEncoding)
{
    // AppendBytes is used because SetData would cut at the first zero unit and drop an odd last
    // byte, and the comparison has to be tried with both.
    CRNString str(nEncoding);
    str.AppendBytes(bytes.data(), static_cast<RN_LONG>(bytes.size()));
    return str;
}
} // namespace

// Every pair of a set of byte texts, in a width-1 and a width-2 encoding, compared by all six
// comparison forms against the unit walk. The texts mix the letters and their neighbours in
// byte order ('@' '[' '`' '{'), bytes above 0x7F, zero bytes inside the data, odd lengths for
// width 2 and long texts that differ only near their end.
TEST(RNStringTest, CompareMatchesTheUnitWalk)
{
    // The count of 16 takes in the zero byte at the end, which a constructor without a length
    // would leave out.
    const std::string alphabet("aAzZmM@[`{\x7F\x80\xC3\xE9\xFF\0", 16);
    std::vector<std::string> texts = {"", std::string("\0", 1), std::string("a\0", 2), std::string("\0a", 2)};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    uint32_t nSeed = 12345;
    for (int n = 0; n < 90; ++n)
    {
        std::string text;
        // The lengths run from 0 to 8 in turn, ten texts of each, which gives odd and even sizes
        // for width 2.
        const size_t nLength = static_cast<size_t>(n % 9);
        for (size_t i = 0; i < nLength; ++i)
        {
            // The unsigned 32-bit product wraps by definition. The upper half is used below
            // because the low bits of such a generator repeat after a short period.
            nSeed = nSeed * 1103515245u + 12345u;
            text += alphabet[(nSeed >> 16) % alphabet.size()];
        }
        texts.push_back(text);
    }
    // The first 150 bytes are equal, so a comparison that handles several bytes at a time must
    // still find the right result in the last one or two. The tails "a" and "A" differ only by
    // case, and "ab" against "aB" only in the second byte.
    for (const char* szTail : {"", "a", "A", "b", "ab", "aB"})
        texts.push_back(std::string(150, 'k') + szTail);

    for (const RNEncodingId nEncoding : {RN_ENCODING_UTF8, RN_ENCODING_UTF16LE})
    {
        const int nWidth = nEncoding == RN_ENCODING_UTF8 ? 1 : 2;
        for (const std::string& left : texts)
        {
            const CRNString strLeft = rawString(left, nEncoding);
            const std::string kept = bytesOf(strLeft);
            for (const std::string& right : texts)
            {
                // The expected values are worked out once per pair, with and without case folding,
                // from the bytes the left string really holds.
                const int nCase = unitWalk(kept, right, nWidth, false);
                const int nNoCase = unitWalk(kept, right, nWidth, true);
                const std::string context = "width " + std::to_string(nWidth) + ", " + std::to_string(left.size()) +
                                            " and " + std::to_string(right.size()) + " bytes";
                // Exact equality is asked for, so the byte count returned for a prefix is part of
                // the checked behaviour, not just its sign.
                EXPECT_EQ(nCase, strLeft.Compare(rawString(right, nEncoding))) << context;
                EXPECT_EQ(nNoCase, strLeft.CompareNoCase(rawString(right, nEncoding))) << context;
                // The text forms compare with what SetData keeps of the text in this width.
                CRNString strText(nEncoding);
                // A C string ends at its first zero byte, so a right text that begins with one
                // counts as empty here. At width 2 an odd last byte is dropped as well: "abc" is
                // compared as "ab".
                strText.SetData(right.c_str(), RNStrLen(right.c_str()), nEncoding);
                EXPECT_EQ(unitWalk(kept, bytesOf(strText), nWidth, false), strLeft.CompareText(right.c_str()))
                    << context;
                EXPECT_EQ(unitWalk(kept, bytesOf(strText), nWidth, true), strLeft.CompareNoCaseText(right.c_str()))
                    << context;
                // Rounds an odd byte count up to whole units and adds one for the terminator: 5
                // bytes give 3 + 1 = 4 units. The zero fill completes the last unit and ends the
                // text for RNWcsLen.
                std::vector<RN_WCHAR> wide((right.size() + 1) / 2 + 1, 0);
                memcpy(wide.data(), right.data(), right.size());
                CRNString strWide(nEncoding);
                // RNWcsLen counts units and SetData takes bytes, hence the factor 2. At width 1
                // SetData then cuts at the first zero byte, so the single unit 'a' is compared as
                // the one byte "a".
                strWide.SetData(wide.data(), 2 * RNWcsLen(wide.data()), nEncoding);
                EXPECT_EQ(unitWalk(kept, bytesOf(strWide), nWidth, false), strLeft.CompareWide(wide.data()))
                    << context;
                EXPECT_EQ(unitWalk(kept, bytesOf(strWide), nWidth, true), strLeft.CompareNoCaseWide(wide.data()))
                    << context;
            }
        }
    }
}

// Find and ReverseFind over "banana": a start before 0 counts from 0 forwards; -1 and
// starts past the end search backwards from the end.
TEST(RNStringTest, SearchTable)
{
    CRNString str("banana");
    // Backwards, the start is a limit that the whole match must not pass, not the highest position
    // where it may begin. "na" from 5 gives 2, because the match at 4 would end at 6; "banana"
    // fits with 6 but not with 5. An empty pattern is never found in either direction.
    const struct
    {
        bool bReverse;
        const char* szPattern;
        RN_LONG nStart;
        RN_LONG nExpected;
    } cases[] = {
        {false, "a", 0, 1},        {false, "a", 2, 3},  {false, "na", 0, 2},    {false, "nana", 3, -1},
        {false, "x", 0, -1},       {false, "", 0, -1},  {false, "a", 6, -1},    {false, "a", -5, 1},
        {false, "banana!", 0, -1}, {true, "a", -1, 5},  {true, "b", -1, 0},     {true, "a", 1, -1},
        {true, "a", 2, 1},         {true, "na", -1, 4}, {true, "na", 5, 2},     {true, "", -1, -1},
        {true, "x", -1, -1},       {true, "a", 100, 5}, {true, "banana", 6, 0}, {true, "banana", 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nExpected,
                  c.bReverse ? str.ReverseFind(c.szPattern, c.nStart) : str.Find(c.szPattern, c.nStart))
            << (c.bReverse ? "backwards " : "") << c.szPattern << " from " << c.nStart;
}

TEST(RNStringTest, ForwardSearch)
{
    CRNString str("banana");
    EXPECT_EQ(-1, str.Find(nullptr, 0));
    EXPECT_EQ(5, str.FindChar('a', 4));
    // A zero char is treated as an empty pattern and does not find the terminator.
    EXPECT_EQ(-1, str.FindChar(0, 0));
    EXPECT_EQ(-1, CRNString().Find("a", 0));
    // Bytes after the first zero byte are part of the data and are found.
    CRNString strBytes;
    strBytes.AppendBytes("a\0b", 3);
    EXPECT_EQ(2, strBytes.FindChar('b', 0));

    CRNString strWide = wide81("abcb");
    const RN_WCHAR szCb[] = {'c', 'b', 0};
    // Wide searches return byte offsets too: "cb" begins at unit 2 of "abcb", which is byte 4.
    EXPECT_EQ(4, strWide.FindWide(szCb, 0));
    EXPECT_EQ(2, strWide.FindWideChar('b', 0));
    // From byte 3 the 'b' at byte 2 is already passed, so the next one at byte 6 is found.
    EXPECT_EQ(6, strWide.FindWideChar('b', 3));
    EXPECT_EQ(-1, strWide.FindWideChar(0, 0));
    // The pattern may take in the terminator: the char 'a' as a unit matches narrow "a" at its end.
    EXPECT_EQ(1, CRNString("xa").FindWideChar('a', 0));
}

TEST(RNStringTest, BackwardSearch)
{
    CRNString str("banana");
    // The 'a' at position 1 ends at 2, beyond the limit of 1, so there is no match. With the limit
    // 5 the 'a' at 5 is left out in the same way and 3 is returned.
    EXPECT_EQ(-1, str.ReverseFindChar('a', 1));
    EXPECT_EQ(3, str.ReverseFindChar('a', 5));
    EXPECT_EQ(-1, str.ReverseFindChar(0, -1));
    EXPECT_EQ(-1, CRNString().ReverseFind("a", -1));

    CRNString strWide = wide81("abcb");
    const RN_WCHAR szAb[] = {'a', 'b', 0};
    EXPECT_EQ(6, strWide.ReverseFindWideChar('b', -1));
    // The unit at byte 6 would end at 8, so a limit of 6 leaves the one at byte 2.
    EXPECT_EQ(2, strWide.ReverseFindWideChar('b', 6));
    EXPECT_EQ(0, strWide.ReverseFindWide(szAb, -1));
    EXPECT_EQ(-1, strWide.ReverseFindWideChar(0, -1));
}

TEST(RNStringTest, Mid)
{
    CRNString str("hello", 18);
    // A start inside the text keeps the id even when the count is 0 or negative, whereas a start
    // outside it, 5 or -1 here, returns a new string with the default id 72. The largest count has
    // to be cut to the rest without adding it to the start, since 4 + 2147483647 overflows 32
    // bits.
    const struct
    {
        RN_LONG nStart;
        RN_LONG nCount;
        const char* szExpected;
        RNEncodingId nId;
    } cases[] = {
        {2, 100, "llo", 18}, {0, 5, "hello", 18}, {1, 3, "ell", 18}, {1, 0, "", 18},
        {1, -4, "", 18},     {5, 1, "", 72},      {-1, 2, "", 72},   {4, 2147483647, "o", 18},
    };
    for (const auto& c : cases)
    {
        CRNString strMid = str.Mid(c.nStart, c.nCount);
        EXPECT_EQ(c.szExpected, bytesOf(strMid)) << c.nStart << "," << c.nCount;
        EXPECT_EQ(c.nId, strMid.GetEncoding()) << c.nStart << "," << c.nCount;
    }
    EXPECT_EQ("lo", bytesOf(str.MidFrom(3)));
    EXPECT_EQ("", bytesOf(str.MidFrom(9)));
    // Subtracting this start from the length would overflow 32 bits, so a negative start must be
    // turned away before the remaining count is worked out.
    EXPECT_EQ("", bytesOf(str.MidFrom(-2147483647)));
    EXPECT_EQ("", bytesOf(str.MidCharsFrom(-2147483647)));
}

TEST(RNStringTest, MidCharsCountsUtf16Units)
{
    // Three Japanese characters, three bytes each in UTF-8.
    CRNString str("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(3, str.GetCharCount());
    // Character 1 covers bytes 3 to 5, so positions counted in UTF-16 units are mapped back to
    // whole UTF-8 sequences, and the result has the original id.
    CRNString strSecond = str.MidChars(1, 1);
    EXPECT_EQ("\xE6\x9C\xAC", bytesOf(strSecond));
    EXPECT_EQ(72, strSecond.GetEncoding());
    EXPECT_EQ("\xE6\x9C\xAC\xE8\xAA\x9E", bytesOf(str.MidCharsFrom(1)));
    // A character outside the BMP counts as two units.
    EXPECT_EQ(3, CRNString("a\xF0\x9F\x98\x80").GetCharCount());

    CRNString strWide = wide81("abcd");
    EXPECT_EQ(4, strWide.GetCharCount());
    // Two units starting at unit 1 are bytes 2 to 5 of the wide text.
    EXPECT_EQ(std::string("b\0c\0", 4), bytesOf(strWide.MidChars(1, 2)));
    EXPECT_EQ(std::string("d\0", 2), bytesOf(strWide.MidCharsFrom(3)));

    // Text that cannot be converted has no characters.
    CRNString strLatin1("abc", 1);
    EXPECT_EQ(0, strLatin1.GetCharCount());
    EXPECT_EQ(0, strLatin1.MidChars(0, 1).GetLength());
}

TEST(RNStringTest, CaseChangeGivesUtf8)
{
    // Only ASCII letters change, so the accented capital, bytes C3 89, comes through untouched.
    CRNString strLower = CRNString("Hello, World \xC3\x89").ToLower();
    EXPECT_EQ("hello, world \xC3\x89", bytesOf(strLower));
    // The result is UTF-8 whatever the source was: two wide units come back as two bytes tagged
    // 72, and the id 18 below is not kept either.
    CRNString strUpper = wide81("ab").ToUpper();
    EXPECT_EQ("AB", bytesOf(strUpper));
    EXPECT_EQ(72, strUpper.GetEncoding());
    EXPECT_EQ(72, CRNString("x", 18).ToUpper().GetEncoding());
    EXPECT_EQ('A', RNToUpperAscii('a'));
    EXPECT_EQ('Z', RNToUpperAscii('z'));
    EXPECT_EQ('@', RNToUpperAscii('@'));
    // As a signed char 0xE9 is negative, and it must pass through unchanged.
    EXPECT_EQ(static_cast<char>(0xE9), RNToUpperAscii(static_cast<char>(0xE9)));
    EXPECT_EQ('a', RNToLowerAscii('A'));
    // '[' follows directly on 'Z'; a range one too long would turn it into '{'.
    EXPECT_EQ('[', RNToLowerAscii('['));
}

TEST(RNStringTest, Replace)
{
    // The search goes on behind the inserted text. That is why "aaaa" with "aa" to "a" stops at
    // "aa" after 2 replacements, and why "a" to "aa" ends at all. A null replacement deletes the
    // matches, and an empty search text changes nothing.
    const struct
    {
        const char* szText;
        const char* szSearch;
        const char* szReplacement;
        const char* szExpected;
        RN_LONG nCount;
    } cases[] = {
        {"banana", "a", "xy", "bxynxynxy", 3}, {"aaaa", "aa", "a", "aa", 2}, {"banana", "", "x", "banana", 0},
        {"banana", "an", nullptr, "ba", 2},    {"abc", "abc", "", "", 1},    {"abc", "z", "y", "abc", 0},
        {"aaa", "a", "aa", "aaaaaa", 3},
    };
    for (const auto& c : cases)
    {
        CRNString str(c.szText, 18);
        EXPECT_EQ(c.nCount, str.Replace(c.szSearch, c.szReplacement)) << c.szText;
        EXPECT_EQ(c.szExpected, bytesOf(str)) << c.szText;
        // The id survives even where the text becomes empty or nothing was replaced.
        EXPECT_EQ(18, str.GetEncoding());
    }
}

TEST(RNStringTest, WriteTo)
{
    CRNTestStream stream;
    // An empty string returns 0 without calling the stream at all, which the write counter shows.
    EXPECT_EQ(0, CRNString().WriteTo(&stream));
    EXPECT_EQ(0, stream.m_nWrites);
    EXPECT_EQ(5, CRNString("hello").WriteTo(&stream));
    EXPECT_EQ("hello", stream.m_data);
}

TEST(RNStringTest, FreeHelpers)
{
    EXPECT_EQ(0, RNStrLen(nullptr));
    EXPECT_EQ(3, RNStrLen("abc"));
    const RN_WCHAR szWide[] = {'a', 'b', 0};
    EXPECT_EQ(0, RNWcsLen(nullptr));
    EXPECT_EQ(2, RNWcsLen(szWide));
    const char aData[] = "abcabc";
    EXPECT_EQ(1, RNFindBytes(aData, 0, 6, "bc", 2));
    EXPECT_EQ(-1, RNFindBytes(aData, 0, 6, "c\0", 2));
    // The last argument lets a match reach that many bytes past the given length of 6. With 1, the
    // pattern of 'c' and a zero byte matches at 5 by using the array's terminator; without it the
    // call above finds nothing.
    EXPECT_EQ(5, RNFindBytes(aData, 0, 6, "c\0", 2, 1));
    EXPECT_EQ(4, RNReverseFindBytes(aData, -1, 6, "bc", 2));
    // The limit 5 rules out the match at 4, which ends at 6, and leaves the one at 1. With the
    // limit 1 that one, ending at 3, is ruled out too.
    EXPECT_EQ(1, RNReverseFindBytes(aData, 5, 6, "bc", 2));
    EXPECT_EQ(-1, RNReverseFindBytes(aData, 1, 6, "bc", 2));
}
