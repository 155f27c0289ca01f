// Selvane's command line as the framework hands it over: /LFP, /PSM and /W in any order
// and letter case.
#include "AppCommandLineInfo.h"
#include "ProgramTestFixture.h"
#include "WinApp.h"

#include <gtest/gtest.h>

TEST(AppCommandLineInfoTest, ParseTable)
{
    struct Case
    {
        const wchar_t* pszLine;
        const wchar_t* pszControlFile;
        bool bNoWindow;
        DWORD nW;
    };
    const Case cases[] = {
        {L"/LFP a.ini", L"a.ini", false, 0},
        {L"-lfp \"C:\\x y\\c.ini\" /psm", L"C:\\x y\\c.ini", true, 0},
        // The pending flag stays LFP, so a later plain argument replaces the first.
        {L"/LFP a.ini /PSM b.ini", L"b.ini", true, 0},
        {L"b.ini /LFP a.ini", L"a.ini", false, 0},
        {L"b.ini", L"", false, 0},
        {L"/LFP", L"", false, 0},
        {L"/W 1F", L"", false, 0x1F},
        {L"/W 1f /LFP c.ini", L"c.ini", false, 0x1F},
        // After W the plain argument is W's value, not the control file.
        {L"/LFP c.ini /W 2A", L"c.ini", false, 0x2A},
        {L"/LFP c.ini /W zz", L"c.ini", false, 0},
        {L"/LFP a.ini /Unknown b.ini", L"b.ini", false, 0},
        {L"/LFPX a.ini", L"", false, 0},
        {L"/Psm", L"", true, 0},
        {L"", L"", false, 0},
    };
    for (const Case& c : cases)
    {
        CWinApp app;
        app.m_lpCmdLine = c.pszLine;
        CAppCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(std::wstring(c.pszControlFile), info.GetLogFile().Str()) << Narrow(c.pszLine);
        EXPECT_EQ(c.bNoWindow, info.IsNoWindow()) << Narrow(c.pszLine);
        EXPECT_EQ(c.nW, info.GetWValue()) << Narrow(c.pszLine);
    }
}
