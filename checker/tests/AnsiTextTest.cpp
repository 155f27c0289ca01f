// The ANSI conversions of the texts the core takes, and the wiping of secrets.
#include "AnsiText.h"
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

TEST(AnsiTextTest, CopyStringToBufferTable)
{
    struct Case
    {
        const wchar_t* pszText;
        int nBufferSize;
        int nExpectedResult;
        int nExpectedNeeded;
    };
    const Case cases[] = {
        {L"USB001", 7, 0, 7},   {L"USB001", 6, -2, 7}, {L"USB001", 100, 0, 7},
        {L"", 1, 0, 1},         {L"", 0, -2, 1},       {L"192.168.0.10", 13, 0, 13},
    };
    for (const Case& c : cases)
    {
        char szBuffer[128];
        memset(szBuffer, 'x', sizeof(szBuffer));
        int nNeeded = -1;
        EXPECT_EQ(c.nExpectedResult, CopyStringToBuffer(c.pszText, szBuffer, c.nBufferSize, &nNeeded));
        EXPECT_EQ(c.nExpectedNeeded, nNeeded);
        if (c.nExpectedResult == 0)
        {
            EXPECT_EQ(Narrow(c.pszText), szBuffer);
        }
    }
    // The size query with no buffer still gives the size.
    int nNeeded = 0;
    EXPECT_EQ(-2, CopyStringToBuffer(L"abc", nullptr, 0, &nNeeded));
    EXPECT_EQ(4, nNeeded);
    EXPECT_EQ(-2, CopyStringToBuffer(L"abc", nullptr, 0, nullptr));
}

TEST(AnsiTextTest, TextWithoutAnAnsiFormIsRefused)
{
    // A replacement character would turn it into another text (another password).
    int nNeeded = 0;
    char szBuffer[32];
    EXPECT_EQ(-2, CopyStringToBuffer(L"pass\x4E2D\x6587", szBuffer, sizeof(szBuffer), &nNeeded));
    EXPECT_EQ("", StringToAnsi(L"pass\x4E2D\x6587"));
    EXPECT_EQ("pass", StringToAnsi(L"pass"));
    EXPECT_EQ(L"M1 Series", AnsiToString("M1 Series").Str());
    EXPECT_TRUE(AnsiToString(nullptr).IsEmpty());
}

TEST(AnsiTextTest, WipeStringOverwritesTheCharacters)
{
    CString strSecret = L"a longer secret than fits into the small buffer";
    const wchar_t* pszBefore = strSecret;
    int nLength = strSecret.GetLength();
    WipeString(strSecret);
    EXPECT_TRUE(strSecret.IsEmpty());
    // The text stays in the same storage (an emptied string keeps its buffer): all zeros now.
    for (int i = 0; i < nLength; i++)
    {
        EXPECT_EQ(L'\0', pszBefore[i]) << i;
    }
    std::string strBytes = "secret bytes that live on the heap for sure";
    const char* pBytes = strBytes.data();
    size_t nBytes = strBytes.size();
    WipeBytes(strBytes);
    EXPECT_TRUE(strBytes.empty());
    for (size_t i = 0; i < nBytes; i++)
    {
        EXPECT_EQ('\0', pBytes[i]) << i;
    }
}
