// Tarvick's command line as the framework hands it over: five flags with values, in any
// order and letter case.
#include "AppCommandLineInfo.h"
#include "ProgramTestFixture.h"
#include "WinApp.h"

#include <gtest/gtest.h>

TEST(CheckerAppCommandLineInfo, ParseTable)
{
    struct Case
    {
        const wchar_t* pszLine;
        const wchar_t* pszPrinter;
        const wchar_t* pszBase;
        const wchar_t* pszResult;
        const wchar_t* pszLanguage;
        const wchar_t* pszPassword;
        int nValid;
        bool bUsable;
    };
    const Case cases[] = {
        {L"/F P1 /BFP C:\\b /LFP C:\\r.ini", L"P1", L"C:\\b", L"C:\\r.ini", L"", L"", 1, true},
        {L"-lfp r.ini -bfp b -f \"My Printer\" /lid EN /ulp pw", L"My Printer", L"b", L"r.ini", L"EN", L"pw", 1, true},
        // The pending flag stays: a second value replaces the first.
        {L"/F P1 P2 /BFP b /LFP r", L"P2", L"b", L"r", L"", L"", 1, true},
        // A value before the first flag, or an unknown flag, spoils the line.
        {L"x /F P1 /BFP b /LFP r", L"P1", L"b", L"r", L"", L"", 0, false},
        {L"/F P1 /BFP b /LFP r /X y", L"P1", L"b", L"y", L"", L"", 0, false},
        {L"/F P1 /BFP b /LFPX r", L"P1", L"r", L"", L"", L"", 0, false},
        // LFP last with no value leaves the result file empty.
        {L"/F P1 /BFP b /LFP", L"P1", L"b", L"", L"", L"", 1, false},
        {L"/F P1 /LFP r", L"P1", L"", L"r", L"", L"", 1, false},
        // A language code that is no plain code makes the line unusable.
        {L"/F P1 /BFP b /LFP r /LID \"EN&CTI=1\"", L"P1", L"b", L"r", L"EN&CTI=1", L"", 1, false},
        {L"/F P1 /BFP b /LFP r /LID zh-TW", L"P1", L"b", L"r", L"zh-TW", L"", 1, true},
        {L"", L"", L"", L"", L"", L"", 1, false},
    };
    for (const Case& c : cases)
    {
        CWinApp app;
        app.m_lpCmdLine = c.pszLine;
        CAppCommandLineInfo info;
        app.ParseCommandLine(info);
        std::string strLine = Narrow(c.pszLine);
        EXPECT_EQ(std::wstring(c.pszPrinter), info.m_strPrinterName.Str()) << strLine;
        EXPECT_EQ(std::wstring(c.pszBase), info.m_strBaseFolder.Str()) << strLine;
        EXPECT_EQ(std::wstring(c.pszResult), info.m_strResultFile.Str()) << strLine;
        EXPECT_EQ(std::wstring(c.pszLanguage), info.m_strLanguageCode.Str()) << strLine;
        EXPECT_EQ(std::wstring(c.pszPassword), info.m_strUnlockPassword.Str()) << strLine;
        EXPECT_EQ(c.nValid, info.m_nValid) << strLine;
        EXPECT_EQ(c.bUsable, info.IsUsable()) << strLine;
    }
}

TEST(CheckerAppCommandLineInfo, PasswordIsWiped)
{
    CAppCommandLineInfo info;
    info.ParseParam(L"ULP", TRUE, FALSE);
    info.ParseParam(L"a password long enough for the heap", FALSE, TRUE);
    const wchar_t* pszStored = info.m_strUnlockPassword;
    int nLength = info.m_strUnlockPassword.GetLength();
    info.WipePassword();
    EXPECT_TRUE(info.m_strUnlockPassword.IsEmpty());
    for (int i = 0; i < nLength; i++)
    {
        EXPECT_EQ(L'\0', pszStored[i]);
    }
}
