// Tarvick's command line as the framework hands it over: five flags with values, in any
// order and letter case.
#include "AppCommandLineInfo.h"
#include "ProgramTestFixture.h"
#include "WinApp.h"

#include <gtest/gtest.h>

#include <corecrt_startup.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

TEST(CheckerAppCommandLineInfoTest, ParseTable)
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
        // A password that begins with "/" or "-" reads as an unknown flag.
        {L"/F P1 /BFP b /LFP r /ULP -pw", L"P1", L"b", L"r", L"", L"", 0, false},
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

TEST(CheckerAppCommandLineInfoTest, PasswordIsWiped)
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

// A child of this test, started with a password on its command line, parses the line as the
// program's entry hands it over and then reads the process's copies of it.
TEST(CheckerAppCommandLineInfoTest, PasswordLeavesTheProcessCommandLine)
{
    if (!IsChildTest())
    {
        struct Case
        {
            const wchar_t* pszArguments;
            // The password parsed; every value given to ULP, apart by "|".
            const wchar_t* pszPassword;
            const wchar_t* pszSecrets;
        };
        const Case cases[] = {
            {L"/ULP pw-in-the-line", L"pw-in-the-line", L"pw-in-the-line"},
            {L"/ULP \"two words\"", L"two words", L"two words"},
            {L"/ULP \"say \\\"hi\\\"\"", L"say \"hi\"", L"say \"hi\""},
            // A replaced password goes as well.
            {L"/ULP first-one /ULP second-one", L"second-one", L"first-one|second-one"},
            // Read as a flag, the argument after ULP is still the password.
            {L"/ULP /secret", L"", L"/secret"},
            {L"/ULP -xpw", L"", L"-xpw"},
        };
        wchar_t szSelf[MAX_PATH * 4];
        GetModuleFileNameW(nullptr, szSelf, MAX_PATH * 4);
        for (const Case& c : cases)
        {
            std::wstring strLine = Quote(szSelf) +
                                   L" --gtest_filter=CheckerAppCommandLineInfoTest.PasswordLeavesTheProcessCommandLine"
                                   L" /F \"RN Printer\" " + c.pszArguments + L" /LFP r.ini";
            std::vector<std::wstring> arrEnv = {L"LAUNCHER_CHILD_TEST=1",
                                                std::wstring(L"RN_TEST_PASSWORD=") + c.pszPassword,
                                                std::wstring(L"RN_TEST_SECRETS=") + c.pszSecrets};
            EXPECT_EQ(0, RunProgram(strLine, arrEnv)) << Narrow(c.pszArguments);
        }
        return;
    }
    // The entry's text is the line after the program's name, in a buffer of its own.
    std::wstring strLine = GetCommandLineW();
    size_t nTail = strLine[0] == L'"' ? strLine.find(L'"', 1) + 1 : strLine.find(L' ');
    std::wstring strEntry = strLine.substr(strLine.find_first_not_of(L' ', nTail));
    CWinApp app;
    app.m_lpCmdLine = strEntry.c_str();
    app.m_pszEntryCmdLine = &strEntry[0];
    CAppCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(EnvironmentValue(L"RN_TEST_PASSWORD"), info.m_strUnlockPassword.Str());

    std::vector<std::pair<const char*, std::wstring>> copies = {
        {"GetCommandLineW", GetCommandLineW()}, {"GetCommandLineA", Widen(GetCommandLineA())}, {"entry", strEntry},
        {"_acmdln", Widen(_acmdln)}};
    for (int i = 1; i < __argc; i++)
    {
        copies.emplace_back("__wargv", __wargv[i]);
        copies.emplace_back("__argv", Widen(__argv[i]));
    }
    std::wstring strSecrets = EnvironmentValue(L"RN_TEST_SECRETS");
    for (size_t nStart = 0; nStart <= strSecrets.size();)
    {
        size_t nEnd = std::min(strSecrets.find(L'|', nStart), strSecrets.size());
        std::wstring strSecret = strSecrets.substr(nStart, nEnd - nStart);
        for (const auto& copy : copies)
        {
            EXPECT_EQ(std::wstring::npos, copy.second.find(strSecret)) << copy.first << ": " << Narrow(copy.second);
        }
        nStart = nEnd + 1;
    }
    // The other arguments stay as they were.
    for (size_t i = 0; i < 4; i++)
    {
        EXPECT_NE(std::wstring::npos, copies[i].second.find(L" /F \"RN Printer\" /ULP ")) << copies[i].first;
        EXPECT_NE(std::wstring::npos, copies[i].second.find(L" /LFP r.ini")) << copies[i].first;
    }
}
