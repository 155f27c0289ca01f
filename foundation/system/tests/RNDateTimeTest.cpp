// CRNDateTime: packing, the text and octet forms, comparison, seconds in a pinned zone, now.
#include "RNDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Pins the C runtime's local time zone (a POSIX TZ text; Wine's runtime reads it as well).
void pinTimeZone(const char* szZone)
{
#ifdef _WIN32
    // _putenv takes a single NAME=value text and treats an empty value as removal, so the empty
    // zone that ends a pin needs no branch of its own here.
    std::string strAssignment = std::string("TZ=") + szZone;
    _putenv(strAssignment.c_str());
    // The runtime keeps the zone it has already parsed, so a changed TZ counts for later
    // conversions only once it is read again.
    _tzset();
#else
    // On POSIX a TZ that is set but empty is still a setting and commonly means UTC. Removing the
    // variable instead brings back the system's default zone.
    if (szZone[0] == '\0')
    {
        unsetenv("TZ");
    }
    else
    {
        setenv("TZ", szZone, 1);
    }
    tzset();
#endif
}

// Scope guard that holds a zone until the end of the enclosing block, even when a failed ASSERT
// leaves the test early. The destructor removes TZ instead of putting an earlier value back, so
// pins must not be nested: the end of the inner one would end the outer one too. The setting
// applies to the whole process.
class ZonePin
{
public:
    explicit ZonePin(const char* szZone) { pinTimeZone(szZone); }
    ~ZonePin() { pinTimeZone(""); }
};

// Copies by length, so a zero byte inside the text would show up in a comparison instead of
// cutting it short. A null buffer reads as empty text, which holds only as long as its length is
// 0.
std::string text(const CRNString& str)
{
    return std::string(str.GetBuffer() == nullptr ? "" : str.GetBuffer(), str.GetLength());
}

// Widens the octets to int so that a failed comparison prints numbers, not characters, and so that
// expected lists can mix numbers with literals such as '+'.
std::vector<int> octetsOf(const CRNDateTime& value)
{
    CRNByteArray octets = value.ToOctets();
    std::vector<int> result;
    for (RN_SIZE_T i = 0; i < octets.GetLength(); ++i)
    {
        result.push_back(octets.GetData()[i]);
    }
    return result;
}

// ToString leaves the milliseconds out, so tests that care about them have to read them through
// GetAll.
int millisecondOf(const CRNDateTime& value)
{
    int y, mo, d, h, mi, s, ms;
    value.GetAll(y, mo, d, h, mi, s, ms);
    return ms;
}

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void. After a
// failed parse the test therefore goes on with whatever the fresh value holds.
CRNDateTime parsed(const char* szText)
{
    CRNDateTime value;
    EXPECT_TRUE(value.FromString(szText)) << szText;
    return value;
}

// Starts from a fresh value, so a flag seen in the result was set by the octets. Rejected octets
// raise no failure here; they just give the all-zero value back.
CRNDateTime fromOctets(std::vector<RN_BYTE> octets)
{
    CRNDateTime value;
    value.FromOctets(octets.data(), static_cast<RN_SIZE_T>(octets.size()));
    return value;
}
} // namespace

// The year is padded to two digits, not four, so year 0 prints as "00" and the whole text has 8 +
// 1 + 8 = 17 characters.
TEST(RNDateTimeTest, NewValueIsAllZeroAndPrintsPaddedToTwoDigits)
{
    CRNDateTime value;
    EXPECT_EQ(0u, value.GetValue());
    EXPECT_FALSE(value.HasZone());
    EXPECT_FALSE(value.IsTimeOnly());
    EXPECT_EQ(0, value.GetZone());
    EXPECT_EQ("00/00/00 00:00:00", text(value.ToString()));
    EXPECT_EQ(17, value.GetTextLength());
}

TEST(RNDateTimeTest, SetAllPacksTheFieldsMostSignificantFirst)
{
    CRNDateTime value;
    value.SetAll(2010, 7, 1, 9, 5, 3, 250);
    // From the top: 16 bits of year (0x07DA = 2010), then 8 bits each for month, day, hour and
    // minute. The low 16 bits hold seconds and milliseconds as one count of milliseconds: 3 * 1000
    // + 250 = 3250 = 0x0CB2. The largest valid count, 59999, still fits.
    EXPECT_EQ(0x07DA070109050CB2ull, value.GetValue());
    int y, mo, d, h, mi, s, ms;
    value.GetAll(y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{2010, 7, 1, 9, 5, 3, 250}), (std::vector<int>{y, mo, d, h, mi, s, ms}));
    EXPECT_EQ(2010, value.GetYear());
    EXPECT_EQ(7, value.GetMonth());
    EXPECT_EQ(1, value.GetDay());
    EXPECT_EQ(9, value.GetHour());
    EXPECT_EQ(5, value.GetMinute());
    EXPECT_EQ(3, value.GetSecond());
    // Every field is cut to its width, without any range check.
    value.SetAll(0x12345, 0x1FF, 0x120, 300, 256, 65, 600);
    value.GetAll(y, mo, d, h, mi, s, ms);
    // The year keeps its low 16 bits and the next four fields their low 8, so hour 300 becomes 300
    // - 256 = 44. Seconds and milliseconds are cut together: 65 * 1000 + 600 = 65600, less 65536
    // leaves 64, which reads back as second 0, millisecond 64.
    EXPECT_EQ((std::vector<int>{0x2345, 0xFF, 0x20, 44, 0, 0, 64}),
              (std::vector<int>{y, mo, d, h, mi, s, ms}));
}

TEST(RNDateTimeTest, NumericOrderIsChronological)
{
    // The rows must stay in strictly ascending order, since each is compared with the one before.
    // Neighbours step across a field boundary, such as 00:00:59.999 to 00:01:00.000, where a
    // wrongly placed field would break the order.
    const int fields[][7] = {
        {1970, 1, 1, 0, 0, 0, 0},      {1970, 1, 1, 0, 0, 0, 1},    {1970, 1, 1, 0, 0, 59, 999},
        {1970, 1, 1, 0, 1, 0, 0},      {1970, 1, 1, 23, 59, 59, 0}, {1970, 1, 2, 0, 0, 0, 0},
        {1970, 12, 31, 23, 59, 59, 0}, {2010, 7, 1, 9, 5, 3, 0},    {9999, 12, 31, 23, 59, 59, 999}};
    uint64_t nPrevious = 0;
    for (const auto& f : fields)
    {
        CRNDateTime value;
        value.SetAll(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        EXPECT_LT(nPrevious, value.GetValue()) << f[0] << "/" << f[1] << "/" << f[2];
        nPrevious = value.GetValue();
    }
}

// The steps build on one another: each setter works on the value left by the previous one, so
// their order matters. SetYear and SetDate leave the milliseconds alone, while SetHour clears
// them.
TEST(RNDateTimeTest, DateAndTimeSettersKeepTheOtherHalf)
{
    CRNDateTime value;
    value.SetAll(2010, 7, 1, 9, 5, 3, 250);
    value.SetYear(2011);
    EXPECT_EQ("2011/07/01 09:05:03", text(value.ToString()));
    EXPECT_EQ(250, millisecondOf(value)) << "SetYear keeps the milliseconds";
    value.SetMonth(12);
    value.SetDay(24);
    value.SetTime(1, 2, 3, 4);
    EXPECT_EQ("2011/12/24 01:02:03", text(value.ToString()));
    // Sets only the date half; the 4 milliseconds given to SetTime just before must survive it.
    value.SetDate(2000, 2, 29);
    EXPECT_EQ(4, millisecondOf(value));
    value.SetHour(22);
    EXPECT_EQ(0, millisecondOf(value)) << "SetHour drops the milliseconds";
    value.SetMinute(33);
    value.SetSecond(44);
    EXPECT_EQ("2000/02/29 22:33:44", text(value.ToString()));
    int h, mi, s;
    value.GetTime(h, mi, s);
    EXPECT_EQ((std::vector<int>{22, 33, 44}), (std::vector<int>{h, mi, s}));
}

// Clear zeroes the packed fields only. The zone of 9 * 60 = 540 minutes and the time-only flag
// stay, so a cleared value isn't the same as a new one.
TEST(RNDateTimeTest, ClearKeepsTheFlags)
{
    CRNDateTime value = parsed("2010/07/01 09:05:03+09:00");
    value.SetTimeOnly(true);
    value.Clear();
    EXPECT_EQ(0u, value.GetValue());
    EXPECT_TRUE(value.HasZone());
    EXPECT_EQ(540, value.GetZone());
    EXPECT_TRUE(value.IsTimeOnly());
}

TEST(RNDateTimeTest, TextFormsAndTheirLengths)
{
    struct Case
    {
        int nYear;
        bool bZone;
        RN_LONG nZone;
        bool bTimeOnly;
        const char* szText;
    };
    // The offset is in minutes and is split by magnitude after its sign: -90 gives "-01:30". Years
    // are padded to at least two digits and never cut, so the text length varies with the year. In
    // the last row time-only wins over the zone, which isn't printed.
    const Case cases[] = {
        {2010, false, 0, false, "2010/07/01 09:05:03"},
        {2010, true, 540, false, "2010/07/01 09:05:03+09:00"},
        {2010, true, 0, false, "2010/07/01 09:05:03+00:00"},
        {2010, true, -90, false, "2010/07/01 09:05:03-01:30"},
        {2010, true, -720, false, "2010/07/01 09:05:03-12:00"},
        {999, false, 0, false, "999/07/01 09:05:03"},
        {5, false, 0, false, "05/07/01 09:05:03"},
        {65535, false, 0, false, "65535/07/01 09:05:03"},
        {2010, true, 540, true, "09:05"},
    };
    for (const Case& c : cases)
    {
        CRNDateTime value;
        // The 999 milliseconds must not show up in any of the texts, nor round the second up.
        value.SetAll(c.nYear, 7, 1, 9, 5, 3, 999);
        // SetZone also turns the zone flag on, even for offset 0, so a value without zone has to
        // skip the call. That is the difference between no suffix and "+00:00".
        if (c.bZone)
        {
            value.SetZone(c.nZone);
        }
        value.SetTimeOnly(c.bTimeOnly);
        EXPECT_EQ(c.szText, text(value.ToString()));
        // GetTextLength has to agree with ToString for each form, including five-digit years and
        // the short time-only text.
        EXPECT_EQ(static_cast<RN_LONG>(strlen(c.szText)), value.GetTextLength()) << c.szText;
        EXPECT_EQ(RN_ENCODING_UTF8, value.ToString().GetEncoding());
    }
    CRNDateTime value;
    value.SetAll(2010, 7, 1, 9, 5, 3, 0);
    EXPECT_EQ("2010/07/01", text(value.GetDateText()));
    EXPECT_EQ("09:05:03", text(value.GetTimeText()));
    EXPECT_EQ("09:05", text(value.GetShortTimeText()));
    EXPECT_EQ("", text(value.GetZoneText()));
}

TEST(RNDateTimeTest, FromStringTakesTheFiveTextForms)
{
    struct Case
    {
        const char* szText;
        const char* szPrinted;
        int nMillisecond;
        bool bZone;
        RN_LONG nZone;
        bool bTimeOnly;
    };
    // The accepted lengths are 5, 19, 23 with milliseconds, 25 with a zone, and 29 with both. A
    // zone of "-00:00" is offset 0, which keeps no sign and so prints as "+00:00". February 31
    // passes because the day is checked against 31, not against the length of the month.
    const Case cases[] = {
        {"12:34", "12:34", 0, false, 0, true},
        {"00:00", "00:00", 0, false, 0, true},
        {"2010/07/01 09:05:03", "2010/07/01 09:05:03", 0, false, 0, false},
        {"2010/02/31 00:00:00", "2010/02/31 00:00:00", 0, false, 0, false},
        {"1970/01/01 00:00:00", "1970/01/01 00:00:00", 0, false, 0, false},
        {"9999/12/31 23:59:59", "9999/12/31 23:59:59", 0, false, 0, false},
        {"2010/01/01 10:00:00.500", "2010/01/01 10:00:00", 500, false, 0, false},
        {"2010/01/01 10:00:00.999", "2010/01/01 10:00:00", 999, false, 0, false},
        {"2010/07/01 09:05:03+09:00", "2010/07/01 09:05:03+09:00", 0, true, 540, false},
        {"2010/07/01 09:05:03+13:00", "2010/07/01 09:05:03+13:00", 0, true, 780, false},
        {"2010/07/01 09:05:03-12:00", "2010/07/01 09:05:03-12:00", 0, true, -720, false},
        {"2010/07/01 09:05:03-00:00", "2010/07/01 09:05:03+00:00", 0, true, 0, false},
        {"2010/07/01 09:05:03.123-05:30", "2010/07/01 09:05:03-05:30", 123, true, -330, false},
        // A zone whose hours or minutes are out of range, or whose sign or colon is
        // missing, is ignored: the text reads as a date-time without zone.
        {"2010/07/01 09:05:03+14:00", "2010/07/01 09:05:03", 0, false, 0, false},
        {"2010/07/01 09:05:03+09:60", "2010/07/01 09:05:03", 0, false, 0, false},
        {"2010/07/01 09:05:03X09:00", "2010/07/01 09:05:03", 0, false, 0, false},
        {"2010/07/01 09:05:03+09-00", "2010/07/01 09:05:03", 0, false, 0, false},
        {"2010/07/01 09:05:03.001+ab:00", "2010/07/01 09:05:03", 1, false, 0, false},
        // Number fields parse up to their first byte that is not a digit.
        {"2010/07/01 9.:05:03", "2010/07/01 09:05:03", 0, false, 0, false},
    };
    for (const Case& c : cases)
    {
        CRNDateTime value;
        ASSERT_TRUE(value.FromString(c.szText)) << c.szText;
        EXPECT_EQ(c.szPrinted, text(value.ToString())) << c.szText;
        EXPECT_EQ(c.nMillisecond, millisecondOf(value)) << c.szText;
        EXPECT_EQ(c.bZone, value.HasZone()) << c.szText;
        EXPECT_EQ(c.nZone, value.GetZone()) << c.szText;
        EXPECT_EQ(c.bTimeOnly, value.IsTimeOnly()) << c.szText;
    }
    // A time-only text puts the date at 1970/01/01 behind the flag, and the date and time parts
    // can still be read separately.
    EXPECT_EQ("1970/01/01 12:34:00",
              text(parsed("12:34").GetDateText().Append(" ").Append(parsed("12:34").GetTimeText())));
}

TEST(RNDateTimeTest, FromStringRejectsAndKeepsTheValue)
{
    // Covers wrong lengths, wrong separators and fields out of range, with 1970 as the lowest
    // year. The zone rows differ from the ignored ones in the test above: hours up to 13 and
    // minutes up to 59 count as a zone, and then the total must lie within -720 to 780 minutes. So
    // "+13:30", 810 minutes, fails the whole text, while "+14:00" is merely ignored.
    const char* const texts[] = {
        "",
        "1234",
        "12-34",
        "24:00",
        "12:60",
        " 1:00",
        "1969/12/31 23:59:59",
        "abcd/07/01 09:05:03",
        "2010-07-01 09:05:03",
        "2010/07/01T09:05:03",
        "2010/07/01 09-05:03",
        "2010/00/01 09:05:03",
        "2010/13/01 09:05:03",
        "2010/07/00 09:05:03",
        "2010/07/32 09:05:03",
        "2010/07/01 24:05:03",
        "2010/07/01 09:60:03",
        "2010/07/01 09:05:60",
        "2010/07/01 -1:05:03",
        "2010/07/01 09:05:0",
        "2010/01/01 10:00:00,500",
        "2010/01/01 10:00:00.5",
        "2010/01/01 10:00:00.12a",
        "2010/07/01 09:05:03+13:30",
        "2010/07/01 09:05:03-12:01",
        "2010/07/01 09:05:03-13:00",
        "2010/07/01 09:05:03.000+13:01",
        "2010/07/01 09:05:03+09:00 ",
    };
    for (const char* szText : texts)
    {
        CRNDateTime value;
        // Gives each field a distinct value, so that a partial write by a rejected text would be
        // visible.
        value.SetAll(2001, 2, 3, 4, 5, 6, 7);
        EXPECT_FALSE(value.FromString(szText)) << szText;
        EXPECT_EQ("2001/02/03 04:05:06", text(value.ToString())) << szText;
        EXPECT_FALSE(value.HasZone()) << szText;
        EXPECT_FALSE(value.IsTimeOnly()) << szText;
    }
}

// FromString turns flags on but not off, so reusing a value carries them over: after "10:20" a
// full date-time is stored but still prints only as "03:04". Use a fresh value, or
// SetTimeOnly(false), where that isn't wanted.
TEST(RNDateTimeTest, FromStringNeverClearsZoneOrTimeOnly)
{
    CRNDateTime value = parsed("2010/07/01 09:05:03+09:00");
    ASSERT_TRUE(value.FromString("2011/01/02 03:04:05"));
    EXPECT_TRUE(value.HasZone());
    EXPECT_EQ(540, value.GetZone());
    ASSERT_TRUE(value.FromString("10:20"));
    ASSERT_TRUE(value.FromString("2011/01/02 03:04:05"));
    EXPECT_TRUE(value.IsTimeOnly());
    EXPECT_EQ("03:04", text(value.ToString()));
}

// The year comes high octet first, 0x07 0xDA for 2010. The eighth octet is tenths of a second, cut
// and not rounded: 250 ms gives 2 and 999 ms gives 9. A zone adds three octets, so the length is 8
// or 11, while a time-only value gives just hour and minute.
TEST(RNDateTimeTest, ToOctetsGivesTheDateAndTimeLayout)
{
    // Expected octets as Python's struct.pack('>HBBBBBBcBB', ...) writes them.
    EXPECT_EQ((std::vector<int>{0x07, 0xDA, 7, 1, 9, 5, 3, 2, '+', 9, 0}),
              octetsOf(parsed("2010/07/01 09:05:03.250+09:00")));
    EXPECT_EQ((std::vector<int>{0x07, 0xDA, 7, 1, 9, 5, 3, 9}), octetsOf(parsed("2010/07/01 09:05:03.999")));
    EXPECT_EQ((std::vector<int>{0x07, 0xDA, 7, 1, 9, 5, 3, 0, '-', 5, 30}),
              octetsOf(parsed("2010/07/01 09:05:03-05:30")));
    EXPECT_EQ((std::vector<int>{0x07, 0xDA, 7, 1, 9, 5, 3, 0, '+', 0, 0}),
              octetsOf(parsed("2010/07/01 09:05:03+00:00")));
    EXPECT_EQ((std::vector<int>{0x0C, 0x22}), octetsOf(parsed("12:34")));
}

TEST(RNDateTimeTest, FromOctetsTakesValidLayouts)
{
    CRNDateTime value = fromOctets({0x07, 0xDA, 7, 1, 9, 5, 3, 9});
    EXPECT_EQ("2010/07/01 09:05:03", text(value.ToString()));
    // Tenths come back as hundreds of milliseconds, so a trip through octets loses the finer
    // digits: 999 ms goes out as 9 and returns as 900.
    EXPECT_EQ(900, millisecondOf(value));
    EXPECT_FALSE(value.HasZone());

    value = fromOctets({0x07, 0xDA, 7, 1, 9, 5, 3, 2, '-', 12, 0});
    EXPECT_EQ("2010/07/01 09:05:03-12:00", text(value.ToString()));
    EXPECT_EQ(200, millisecondOf(value));

    value = fromOctets({0x0C, 0x22});
    EXPECT_TRUE(value.IsTimeOnly());
    EXPECT_EQ("12:34", text(value.ToString()));
    EXPECT_EQ(parsed("12:34").GetValue(), value.GetValue());

    // Eight octets leave the flags as they were.
    CRNDateTime zoned = parsed("2000/01/01 00:00:00+09:00");
    // The temporary vector lives until the end of the full statement, so its data pointer is still
    // valid during the call.
    zoned.FromOctets(std::vector<RN_BYTE>{0x07, 0xDA, 7, 1, 9, 5, 3, 0}.data(), 8);
    EXPECT_EQ("2010/07/01 09:05:03+09:00", text(zoned.ToString()));
}

TEST(RNDateTimeTest, FromOctetsIgnoresWhatItDoesNotAccept)
{
    // Only lengths 2, 8 and 11 are accepted, so lists of 3, 7, 9, 10 and 12 octets fail on length
    // alone. In the others one field is just out of range: 0x07B1 is 1969, tenths of 10 exceed 9,
    // and a zone of +13:01 is 781 minutes against a limit of 780.
    const std::vector<std::vector<RN_BYTE>> inputs = {
        {},
        {12},
        {12, 34, 0},
        {24, 0},
        {12, 60},
        {0x07, 0xDA, 7, 1, 9, 5, 3},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 0, '+'},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 0, '+', 9},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 0, '+', 9, 0, 0},
        {0x07, 0xB1, 12, 31, 23, 59, 59, 9},
        {0x07, 0xDA, 0, 1, 9, 5, 3, 0},
        {0x07, 0xDA, 13, 1, 9, 5, 3, 0},
        {0x07, 0xDA, 7, 0, 9, 5, 3, 0},
        {0x07, 0xDA, 7, 32, 9, 5, 3, 0},
        {0x07, 0xDA, 7, 1, 24, 5, 3, 0},
        {0x07, 0xDA, 7, 1, 9, 60, 3, 0},
        {0x07, 0xDA, 7, 1, 9, 5, 60, 0},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 10},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 0, 'x', 9, 0},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 0, '+', 13, 1},
        {0x07, 0xDA, 7, 1, 9, 5, 3, 0, '-', 12, 1},
    };
    for (const std::vector<RN_BYTE>& octets : inputs)
    {
        CRNDateTime value;
        value.SetAll(2001, 2, 3, 4, 5, 6, 7);
        value.FromOctets(octets.data(), static_cast<RN_SIZE_T>(octets.size()));
        EXPECT_EQ("2001/02/03 04:05:06", text(value.ToString())) << octets.size() << " octets";
        EXPECT_FALSE(value.HasZone());
        EXPECT_FALSE(value.IsTimeOnly());
    }
    CRNDateTime value;
    // The null pointer comes with a length that would otherwise be valid, so the length check
    // alone can't stop it.
    value.FromOctets(nullptr, 8);
    EXPECT_EQ(0u, value.GetValue());
}

TEST(RNDateTimeTest, EqualityWeighsTheZoneAndTimeOnlyFlags)
{
    CRNDateTime plain = parsed("2010/07/01 09:05:03");
    CRNDateTime utc = parsed("2010/07/01 09:05:03+00:00");
    CRNDateTime tokyo = parsed("2010/07/01 09:05:03+09:00");
    // Both offsets are 0 here; the zone flag alone makes the values differ.
    EXPECT_TRUE(plain != utc);
    EXPECT_FALSE(plain == utc);
    EXPECT_TRUE(utc != tokyo);
    EXPECT_TRUE(tokyo == parsed("2010/07/01 09:05:03+09:00"));
    EXPECT_TRUE(plain == parsed("2010/07/01 09:05:03"));
    EXPECT_TRUE(plain != parsed("2010/07/01 09:05:04"));

    CRNDateTime timeA = parsed("12:34");
    CRNDateTime timeB = parsed("12:34");
    // Only timeB gets a zone. Operator == skips it because both values are time-only, whereas
    // IsSame still weighs it.
    timeB.SetZone(60);
    EXPECT_TRUE(timeA == timeB) << "time-only values compare by value alone";
    EXPECT_FALSE(timeA.IsSame(timeB));
    CRNDateTime notTimeOnly;
    notTimeOnly.Assign(timeA);
    notTimeOnly.SetTimeOnly(false);
    EXPECT_TRUE(timeA != notTimeOnly);
    EXPECT_TRUE(timeA.IsSame(notTimeOnly)) << "IsSame ignores the time-only flag";

    // IsSame compares the offset even without a zone.
    CRNDateTime a;
    CRNDateTime b;
    b.SetZone(30);
    CRNDateTime c;
    c.Assign(b);
    EXPECT_TRUE(b.IsSame(c));
    EXPECT_FALSE(a.IsSame(b));
}

TEST(RNDateTimeTest, SecondsReadTheFieldsAsLocalStandardTime)
{
    // Expected seconds from Python's calendar.timegm minus the zone's standard offset.
    {
        // POSIX TZ texts count hours west of Greenwich, so "JST-9" is nine hours ahead of UTC.
        // 09:05:03 there is 00:05:03 UTC on the same day.
        ZonePin pin("JST-9");
        EXPECT_EQ(1277942703, parsed("2010/07/01 09:05:03").ToTime64());
        EXPECT_EQ(1277942703, parsed("2010/07/01 09:05:03+05:00").ToTime64()) << "the zone is ignored";
        EXPECT_EQ(1267542000, parsed("2010/02/31 00:00:00").ToTime64()) << "normalised to March 3";
        EXPECT_EQ(86400, parsed("2010/07/02 09:05:03").Diff(parsed("2010/07/01 09:05:03")));
        EXPECT_EQ(-86400, parsed("2010/07/01 09:05:03").Diff(parsed("2010/07/02 09:05:03")));
        // Diff subtracts whole seconds, this value minus the argument, so 999 milliseconds don't
        // count.
        EXPECT_EQ(0, parsed("2010/07/01 09:05:03.999").Diff(parsed("2010/07/01 09:05:03.000")));
    }
    {
        // In summer too, whatever the daylight-saving rule says.
        ZonePin pin("CET-1CEST,M3.5.0,M10.5.0/3");
        // Taken at standard time, 09:05:03 is 08:05:03 UTC. Applying summer time in July would
        // give a result 3600 lower.
        EXPECT_EQ(1277971503, parsed("2010/07/01 09:05:03").ToTime64());
        EXPECT_EQ(1263553200, parsed("2010/01/15 12:00:00").ToTime64());
    }
}

TEST(RNDateTimeTest, SetNowIsTheLocalWallClock)
{
    CRNDateTime value;
    value.SetZone(60);
    value.SetTimeOnly(true);
    time_t nBefore = time(nullptr);
    value.SetNow();
    time_t nAfter = time(nullptr);
    EXPECT_TRUE(value.HasZone());
    EXPECT_EQ(60, value.GetZone());
    EXPECT_TRUE(value.IsTimeOnly());
    // Needed for the failure message below: with the flag on, ToString would print only hour and
    // minute.
    value.SetTimeOnly(false);
    EXPECT_LT(millisecondOf(value), 1000);
    CRNDateTime seconds;
    seconds.Assign(value);
    // Setting the second to itself looks idle but clears the milliseconds. The expected values
    // below are built with 0 milliseconds, so they could hardly match otherwise.
    seconds.SetSecond(value.GetSecond());
    // The wall clock of one of the seconds around the call, as the C runtime gives it; time()
    // reads a coarser clock that can lag the one SetNow reads by a tick, hence a second either side.
    bool bMatched = false;
    for (time_t t = nBefore - 1; t <= nAfter + 1 && !bMatched; ++t)
    {
        // The returned structure belongs to the runtime and the next call may overwrite it, so it
        // is read at once.
        struct tm* pLocal = localtime(&t);
        ASSERT_NE(nullptr, pLocal);
        CRNDateTime expected;
        expected.SetAll(pLocal->tm_year + 1900, pLocal->tm_mon + 1, pLocal->tm_mday, pLocal->tm_hour,
                        pLocal->tm_min, pLocal->tm_sec, 0);
        bMatched = expected.GetValue() == seconds.GetValue();
    }
    EXPECT_TRUE(bMatched) << text(value.ToString());
}

TEST(RNDateTimeTest, ZeroPaddingAndNumberFields)
{
    EXPECT_EQ("05", text(RNFormatZeroPadded(5, 2)));
    EXPECT_EQ("0007", text(RNFormatZeroPadded(7, 4)));
    EXPECT_EQ("123", text(RNFormatZeroPadded(123, 2)));
    // Width is a minimum, so 0 still gives one digit for the number zero.
    EXPECT_EQ("0", text(RNFormatZeroPadded(0, 0)));
    CRNString strText("12:3x");
    // The arguments after the text are start, length and the value to return when the field can't
    // be read. The 99 stands out from the numbers in the text.
    EXPECT_EQ(12u, RNParseNumberField(strText, 0, 2, 99));
    EXPECT_EQ(2u, RNParseNumberField(strText, 1, 1, 99));
    EXPECT_EQ(99u, RNParseNumberField(strText, 3, 2, 99)) << "3x is not a number";
    EXPECT_EQ(3u, RNParseNumberField(strText, 3, 1, 99));
    EXPECT_EQ(99u, RNParseNumberField(strText, 10, 2, 99)) << "nothing left";
    // A minus sign is taken and wraps to the top of the unsigned range, so callers need an upper
    // bound check on the result.
    EXPECT_EQ(4294967295u, RNParseNumberField(CRNString("-1"), 0, 2, 99));
}
