// The runtime wrappers: bounded formatting, source base names and the Windows range of mktime.
#include "RNStd.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>

// RNStdVsnprintf takes a va_list, so this variadic helper builds one from its arguments and ends
// it before returning.
static int callVsnprintf(char* p, size_t n, const char* f, ...)
{
    va_list a;
    va_start(a, f);
    int r = RNStdVsnprintf(p, n, f, a);
    va_end(a);
    return r;
}

TEST(RNStdTest, VsnprintfReportsTruncation)
{
    // Room for five characters and the ending zero: "abcdefgh" is cut to "abcde" and gives -1,
    // where the C library's vsnprintf would return the full length 8.
    char buf[6];
    EXPECT_EQ(3, callVsnprintf(buf, sizeof buf, "%d", 123));
    EXPECT_STREQ("123", buf);
    EXPECT_EQ(-1, callVsnprintf(buf, sizeof buf, "%s", "abcdefgh"));
    EXPECT_STREQ("abcde", buf);
    EXPECT_EQ(-1, callVsnprintf(buf, 0, "x"));
}

TEST(RNStdTest, SourceBaseName)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {{"/a/b/RNThread.cpp", "RNThread"},
                 {"C:\\src\\RNSocket.cpp", "RNSocket"},
                 {"RNThread", "RNThread"},
                 {"x/y.z/RN.a.cpp", "RN.a"},
                 {"", ""},
                 {nullptr, ""}};
    for (const auto& c : cases)
    {
        int n = -1;
        // The name is a pointer and a length, so it must be read with n; for a null path the
        // length is 0. Just the last dot after the last separator ends it: "x/y.z/RN.a.cpp" gives
        // "RN.a".
        const char* s = RNSourceBaseName(c.path, &n);
        EXPECT_EQ(std::string(c.name), std::string(s, n)) << (c.path ? c.path : "(null)");
    }
}

TEST(RNStdTest, MktimeKeepsTheWindowsRange)
{
    // Months count from 0, so 11 is December. The dates beside the limits keep about a day's
    // distance from them, so the local time zone cannot turn a result round.
    struct Case
    {
        int year, mon, day, hour;
        bool valid;
    } cases[] = {
        {2026, 11, 15, 12, true}, {1969, 11, 31, 0, false}, {3001, 0, 2, 0, false}, {3000, 11, 30, 0, true}};
    for (const Case& c : cases)
    {
        struct tm t = {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.mon;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        // -1 lets the C library work out whether daylight saving time applies.
        t.tm_isdst = -1;
        int64_t n = RNStdMktime(&t);
        EXPECT_EQ(c.valid, n >= 0) << c.year;
    }
}
