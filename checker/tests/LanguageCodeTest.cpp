// Language codes of the update queries: the table lookup, the check of a code from the
// command line, and its encoding.
#include "LanguageCode.h"
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

TEST(LanguageCodeTest, LangIdToCodeTable)
{
    struct Case
    {
        unsigned long nId;
        const wchar_t* pszCode;
    };
    const Case cases[] = {
        {1033, L"E2"}, {2052, L"C2"}, {1028, L""},  {3082, L""},   {3084, L"F2"}, {1046, L"P2"},
        {9, L"EN"},    {10, L"ES"},   {4, L"ZH"},   {26, L"SR"},   {119, L"SO"},  {1, L"AR"},
        {0, L""},      {45, L""},     {2057, L""},  {0x10409, L"E2"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::wstring(c.pszCode), LangIdToCode(c.nId).Str()) << c.nId;
    }
    // The query falls back to the primary language: 2057 gives EN, 3082 ES, 1028 ZH.
    EXPECT_EQ(L"EN", LangIdToCode(2057 & 0x3FF).Str());
    EXPECT_EQ(L"ES", LangIdToCode(3082 & 0x3FF).Str());
    EXPECT_EQ(L"ZH", LangIdToCode(1028 & 0x3FF).Str());
}

TEST(LanguageCodeTest, CommandLineCodes)
{
    for (const wchar_t* pszCode : {L"EN", L"e2", L"zh-TW", L"x_1", L"ABCDEFGHIJKLMNOP"})
    {
        EXPECT_TRUE(IsLanguageCode(pszCode)) << Narrow(pszCode);
    }
    for (const wchar_t* pszCode : {L"", L"EN&CTI=1", L"E N", L"en/../x", L"%41", L"ABCDEFGHIJKLMNOPQ", L"\x00E9n"})
    {
        EXPECT_FALSE(IsLanguageCode(pszCode)) << Narrow(pszCode);
    }
}

TEST(LanguageCodeTest, PercentEncode)
{
    EXPECT_EQ(L"EN", PercentEncode(L"EN").Str());
    EXPECT_EQ(L"a-b.c_d~e", PercentEncode(L"a-b.c_d~e").Str());
    EXPECT_EQ(L"a%26CTI%3D1%20%23", PercentEncode(L"a&CTI=1 #").Str());
    EXPECT_EQ(L"%C3%A9", PercentEncode(L"\x00E9").Str());
    EXPECT_EQ(L"", PercentEncode(L"").Str());
}
