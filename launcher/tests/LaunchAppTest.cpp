// One target's installer: the package search (deep chains of folders, links that lead out),
// the description file, the names that may not leave the package folder, the start
// through the shell and the exit-code rules.
// ctest-timeout: 240
#include "LaunchApp.h"
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

namespace
{
// Exposes the execute information that Run fills.
class ProbeLaunchApp : public CLaunchApp
{
public:
    SHELLEXECUTEINFOW* Info() { return m_pExecuteInfo; }
    void Allocate() { m_pExecuteInfo = new SHELLEXECUTEINFOW(); }
};

std::vector<std::wstring> findAll(const std::wstring& strFolder, const wchar_t* pszPattern)
{
    CStringArray arrFound;
    int nVisits = 0;
    CLaunchApp::FindFiles(strFolder.c_str(), arrFound, nVisits, pszPattern);
    std::vector<std::wstring> arr;
    for (int i = 0; i < arrFound.GetSize(); i++)
    {
        arr.push_back(arrFound[i].Str());
    }
    return arr;
}
} // namespace

TEST(LaunchAppTest, FindFilesOrderAndFolders)
{
    TempFolder temp;
    WriteTextFile(temp.Make(L"pkg\\b.txt"), "");
    WriteTextFile(temp.Make(L"pkg\\A\\c.txt"), "");
    WriteTextFile(temp.Make(L"pkg\\A\\B\\d.txt"), "");
    WriteTextFile(temp.Make(L"pkg\\C\\e.txt"), "");
    WriteTextFile(temp.Make(L"pkg\\C\\skip.bin"), "");
    CreateDirectoryW(temp.Make(L"pkg\\dir.txt").c_str(), nullptr);
    std::wstring strPkg = temp.Path() + L"pkg";
    // A folder's own files, then each subfolder completely; a folder that matches is not a file.
    const std::vector<std::wstring> expected = {strPkg + L"\\b.txt", strPkg + L"\\A\\c.txt",
                                                strPkg + L"\\A\\B\\d.txt", strPkg + L"\\C\\e.txt"};
    EXPECT_EQ(expected, findAll(strPkg, L"*.txt"));
    EXPECT_EQ(expected, findAll(strPkg + L"\\", L"*.txt"));
    EXPECT_TRUE(findAll(strPkg, L"*.none").empty());
    EXPECT_TRUE(findAll(L"", L"*").empty());
}

TEST(LaunchAppTest, InstallerAsDeepAsAPathReachesIsFound)
{
    TempFolder temp;
    // The deepest folder a path of MAX_PATH characters reaches (see RunUpdaterAppTest for a
    // chain of thousands).
    std::wstring strDeepest = temp.Make(L"pkg\\");
    const size_t nDepth = (MAX_PATH - 1 - strDeepest.size() - wcslen(L"Setup.exe")) / 2;
    for (size_t i = 0; i < nDepth; i++)
    {
        strDeepest += L"d\\";
        ASSERT_TRUE(CreateDirectoryW(strDeepest.c_str(), nullptr)) << i;
    }
    WriteTextFile(strDeepest + L"Setup.exe", "");
    // One level deeper the path reaches MAX_PATH: nothing there could be started.
    ASSERT_TRUE(CreateDirectoryW((strDeepest + L"d").c_str(), nullptr));
    WriteTextFile(strDeepest + L"d\\Setup.exe", "");
    std::vector<std::wstring> arrFound = findAll(temp.Path() + L"pkg", L"Setup.exe");
    ASSERT_EQ(1u, arrFound.size());
    EXPECT_EQ(strDeepest + L"Setup.exe", arrFound[0]);
}

TEST(LaunchAppTest, LinksThatLeadOutOfThePackageAreNotFollowed)
{
    TempFolder temp;
    std::wstring strOutside = temp.Path() + L"outside\\";
    CopyInstaller(temp.Make(L"outside\\Setup.exe"));
    WriteTextFile(strOutside + L"out.esi", "[Version]\r\nExecuteName=Setup.exe\r\n");
    // Out of the package: a folder link, and a link in place of the installer itself.
    UnixLink folderLink(temp.Make(L"folderlink\\Disk1"), strOutside);
    UnixLink fileLink(temp.Make(L"filelink\\Setup.exe"), strOutside + L"Setup.exe");
    // Within it: a folder link to a sibling, and the package folder itself reached by a link.
    CopyInstaller(temp.Make(L"inner\\real\\Setup.exe"));
    UnixLink innerLink(temp.Path() + L"inner\\alias", temp.Path() + L"inner\\real");
    UnixLink packageLink(temp.Path() + L"packagelink", temp.Path() + L"inner");
    ASSERT_TRUE(folderLink.IsMade() && fileLink.IsMade() && innerLink.IsMade() && packageLink.IsMade());

    EXPECT_TRUE(findAll(temp.Path() + L"folderlink", L"*").empty());
    EXPECT_TRUE(findAll(temp.Path() + L"filelink", L"*").empty());
    CLaunchApp launcher;
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"folderlink").c_str(), L"/exit=5"));
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"filelink").c_str(), L"/exit=5"));
    EXPECT_TRUE(ReadInstallerRecords(strOutside + L"Setup.exe").empty());

    EXPECT_EQ(7, launcher.Run((temp.Path() + L"inner").c_str(), L"/exit=7"));
    EXPECT_EQ(8, launcher.Run((temp.Path() + L"packagelink").c_str(), L"/exit=8"));
    EXPECT_EQ(2u, ReadInstallerRecords(temp.Path() + L"inner\\real\\Setup.exe").size());
}

namespace
{
DWORD WINAPI noFinalPath(HANDLE, LPWSTR, DWORD, DWORD)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

// While it lives, the package search gets no final path, as on some network redirectors
// or a volume without a drive letter.
class NoFinalPaths
{
public:
    NoFinalPaths() : m_pfnSystem(CLaunchApp::ReplaceFinalPathName(&noFinalPath)) {}
    ~NoFinalPaths() { CLaunchApp::ReplaceFinalPathName(m_pfnSystem); }
    NoFinalPaths(const NoFinalPaths&) = delete;
    NoFinalPaths& operator=(const NoFinalPaths&) = delete;

private:
    FinalPathNameFunction m_pfnSystem;
};
} // namespace

TEST(LaunchAppTest, WithoutFinalPathsOnlyLinksAreRefused)
{
    TempFolder temp;
    std::wstring strPackage = temp.Path() + L"pkg";
    CopyInstaller(temp.Make(L"pkg\\Disk1\\Setup.exe"));
    WriteTextFile(temp.Make(L"pkg\\readme.txt"), "");
    CopyInstaller(temp.Make(L"outside\\Setup.exe"));
    // A link within the package and one out of it: without final paths they cannot be told
    // apart, so both are refused. The package folder itself may be reached through a link.
    UnixLink inner(strPackage + L"\\inner", strPackage + L"\\Disk1");
    UnixLink outer(strPackage + L"\\outer", temp.Path() + L"outside");
    UnixLink packageLink(temp.Path() + L"packagelink", strPackage);
    ASSERT_TRUE(inner.IsMade() && outer.IsMade() && packageLink.IsMade());

    NoFinalPaths noFinalPaths;
    const std::vector<std::wstring> expected = {strPackage + L"\\readme.txt",
                                                strPackage + L"\\Disk1\\Setup.exe"};
    EXPECT_EQ(expected, findAll(strPackage, L"*"));
    CLaunchApp launcher;
    EXPECT_EQ(5, launcher.Run(strPackage.c_str(), L"/exit=5"));
    EXPECT_EQ(6, launcher.Run((temp.Path() + L"packagelink").c_str(), L"/exit=6"));
    EXPECT_EQ(2u, ReadInstallerRecords(strPackage + L"\\Disk1\\Setup.exe").size());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"outside\\Setup.exe").empty());
}

TEST(LaunchAppTest, DescriptionAndInstallerInDifferentSubfolders)
{
    TempFolder temp;
    WriteTextFile(temp.Make(L"pkg\\Disk1\\package.esi"), "[Version]\r\nExecuteName=Inst.exe\r\n");
    CopyInstaller(temp.Make(L"pkg\\Disk2\\Inst.exe"));
    CopyInstaller(temp.Make(L"pkg\\Disk1\\Setup.exe"));
    CLaunchApp launcher;
    EXPECT_EQ(5, launcher.Run((temp.Path() + L"pkg").c_str(), L"/exit=5"));
    EXPECT_EQ(1u, ReadInstallerRecords(temp.Path() + L"pkg\\Disk2\\Inst.exe").size());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"pkg\\Disk1\\Setup.exe").empty());
}

TEST(LaunchAppTest, WhichDescriptionAndWhichInstallerWin)
{
    TempFolder temp;
    // The package folder's own description wins over the subfolders'; among subfolders the
    // first in enumeration order; the same for the installer.
    WriteTextFile(temp.Make(L"root\\z.esi"), "[Version]\r\nExecuteName=Root*.exe\r\n");
    WriteTextFile(temp.Make(L"root\\A\\a.esi"), "[Version]\r\nExecuteName=Sub.exe\r\n");
    CopyInstaller(temp.Make(L"root\\Sub.exe"));
    CopyInstaller(temp.Make(L"root\\B\\RootInstaller.exe"));
    CopyInstaller(temp.Make(L"root\\C\\RootInstaller.exe"));

    WriteTextFile(temp.Make(L"sub\\B\\b.esi"), "[Version]\r\nExecuteName=Second.exe\r\n");
    WriteTextFile(temp.Make(L"sub\\A\\a.esi"), "[Version]\r\nExecuteName=First.exe\r\n");
    CopyInstaller(temp.Make(L"sub\\First.exe"));
    CopyInstaller(temp.Make(L"sub\\Second.exe"));

    CopyInstaller(temp.Make(L"plain\\Setup.exe"));
    CopyInstaller(temp.Make(L"plain\\Sub\\Setup.exe"));
    WriteTextFile(temp.Make(L"plain\\empty.esi"), "[Version]\r\nExecuteName=\r\n");

    CLaunchApp launcher;
    EXPECT_EQ(1, launcher.Run((temp.Path() + L"root").c_str(), L"/exit=1"));
    EXPECT_EQ(1u, ReadInstallerRecords(temp.Path() + L"root\\B\\RootInstaller.exe").size());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"root\\Sub.exe").empty());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"root\\C\\RootInstaller.exe").empty());

    EXPECT_EQ(2, launcher.Run((temp.Path() + L"sub\\").c_str(), L"/exit=2"));
    EXPECT_EQ(1u, ReadInstallerRecords(temp.Path() + L"sub\\First.exe").size());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"sub\\Second.exe").empty());

    // An empty ExecuteName means Setup.exe; the package folder's own comes first.
    EXPECT_EQ(3, launcher.Run((temp.Path() + L"plain").c_str(), L"/exit=3"));
    EXPECT_EQ(1u, ReadInstallerRecords(temp.Path() + L"plain\\Setup.exe").size());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"plain\\Sub\\Setup.exe").empty());
}

TEST(LaunchAppTest, LongInstallerNameIsReadWhole)
{
    TempFolder temp;
    // A pattern of 309 characters: cut at 259 it would match the file that is no program.
    std::string strName = "Setup" + std::string(300, '*') + ".exe";
    WriteTextFile(temp.Make(L"pkg\\p.esi"), "[Version]\r\nExecuteName=" + strName + "\r\n");
    WriteTextFile(temp.Make(L"pkg\\Setup.cfg"), "not a program");
    CopyInstaller(temp.Make(L"pkg\\SetupMain.exe"));
    CLaunchApp launcher;
    EXPECT_EQ(5, launcher.Run((temp.Path() + L"pkg").c_str(), L"/exit=5"));
}

TEST(LaunchAppTest, FolderNamedLikeTheInstallerIsSearchedNotStarted)
{
    TempFolder temp;
    CreateDirectoryW(temp.Make(L"pkg\\Setup.exe").c_str(), nullptr);
    CopyInstaller(temp.Make(L"pkg\\Setup.exe\\Setup.exe"));
    CLaunchApp launcher;
    EXPECT_EQ(4, launcher.Run((temp.Path() + L"pkg").c_str(), L"/exit=4"));
    EXPECT_EQ(1u, ReadInstallerRecords(temp.Path() + L"pkg\\Setup.exe\\Setup.exe").size());
}

TEST(LaunchAppTest, NothingToStartGives259)
{
    TempFolder temp;
    CreateDirectoryW(temp.Make(L"empty").c_str(), nullptr);
    WriteTextFile(temp.Make(L"named\\p.esi"), "[Version]\r\nExecuteName=Missing.exe\r\n");
    CopyInstaller(temp.Make(L"named\\Setup.exe"));
    // A file that is no program: the shell cannot start it.
    WriteTextFile(temp.Make(L"broken\\Setup.exe"), "not a program");
    CLaunchApp launcher;
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"empty").c_str(), L""));
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"missing").c_str(), L""));
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"named").c_str(), L""));
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"named\\Setup.exe").empty());
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"broken").c_str(), L""));
}

TEST(LaunchAppTest, InstallerNamesThatLeaveThePackageAreRefused)
{
    TempFolder temp;
    CopyInstaller(temp.Make(L"Outside.exe"));
    CopyInstaller(temp.Make(L"pkg\\sub\\Inside.exe"));
    const char* const names[] = {
        "..\\Outside.exe", "../Outside.exe", "sub\\Inside.exe", "sub/Inside.exe", "..", "...", ". .",
        "C:Outside.exe",   "Inside.exe:x",   "\\Outside.exe"};
    std::wstring strOutside = temp.Path() + L"Outside.exe";
    for (const char* pszName : names)
    {
        WriteTextFile(temp.Make(L"pkg\\p.esi"), std::string("[Version]\r\nExecuteName=") + pszName + "\r\n");
        CLaunchApp launcher;
        EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"pkg").c_str(), L"")) << pszName;
    }
    // An absolute name too.
    WriteTextFile(temp.Make(L"pkg\\p.esi"), "[Version]\r\nExecuteName=" + Narrow(strOutside) + "\r\n");
    CLaunchApp launcher;
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run((temp.Path() + L"pkg").c_str(), L""));
    EXPECT_TRUE(ReadInstallerRecords(strOutside).empty());
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"pkg\\sub\\Inside.exe").empty());

    // A plain name is still searched below the package folder.
    WriteTextFile(temp.Make(L"pkg\\p.esi"), "[Version]\r\nExecuteName=Inside.exe\r\n");
    EXPECT_EQ(0, launcher.Run((temp.Path() + L"pkg").c_str(), L""));
    EXPECT_EQ(1u, ReadInstallerRecords(temp.Path() + L"pkg\\sub\\Inside.exe").size());
}

TEST(LaunchAppTest, ExitCodesAreRecordedAsSignedNumbers)
{
    TempFolder temp;
    CopyInstaller(temp.Make(L"pkg\\Setup.exe"));
    struct Case
    {
        const wchar_t* pszParam;
        int nExpected;
    };
    // 259 is STILL_ACTIVE: the wait must end with the process all the same.
    const Case cases[] = {{L"", 0},
                          {L"/exit=3", 3},
                          {L"/exit=-1", -1},
                          {L"/exit=3221225477", -1073741819},
                          {L"/exit=259", 259},
                          {L"/sleep=1200 /exit=259", 259},
                          {L"/sleep=700 /exit=12", 12}};
    for (const Case& c : cases)
    {
        CLaunchApp launcher;
        DWORD nStart = GetTickCount();
        EXPECT_EQ(c.nExpected, launcher.Run((temp.Path() + L"pkg").c_str(), c.pszParam))
            << Narrow(c.pszParam);
        EXPECT_LT(GetTickCount() - nStart, TestWaitMs(10000)) << Narrow(c.pszParam);
    }
}

TEST(LaunchAppTest, ParametersFolderAndElevation)
{
    TempFolder temp;
    CopyInstaller(temp.Make(L"pkg\\Setup.exe"));
    CLaunchApp launcher;
    EXPECT_EQ(0, launcher.Run((temp.Path() + L"pkg").c_str(), L"/quiet \"C:\\a b\\c\" /exit=0"));
    std::vector<InstallerRecord> records = ReadInstallerRecords(temp.Path() + L"pkg\\Setup.exe");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("/quiet \"C:\\a b\\c\" /exit=0", records[0].strArgs);
    // The installer starts in the launcher's current folder, not in the package.
    wchar_t szCurrent[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, szCurrent);
    EXPECT_EQ(Narrow(szCurrent), records[0].strFolder);
    // Under Wine the "runas" verb starts the program through the registered runas
    // command with an elevated token.
    EXPECT_TRUE(records[0].bElevated);
}

TEST(LaunchAppTest, ExecuteInformation)
{
    ProbeLaunchApp launcher;
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Execute());
    launcher.Allocate();
    launcher.SetExecuteInfo(L"C:\\pkg\\Setup.exe", L"/q");
    SHELLEXECUTEINFOW* pInfo = launcher.Info();
    EXPECT_EQ(sizeof(SHELLEXECUTEINFOW), pInfo->cbSize);
    EXPECT_EQ(static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI), pInfo->fMask);
    EXPECT_EQ(nullptr, pInfo->hwnd);
    EXPECT_EQ(std::wstring(L"C:\\pkg\\Setup.exe"), pInfo->lpFile);
    EXPECT_EQ(std::wstring(L"/q"), pInfo->lpParameters);
    EXPECT_EQ(nullptr, pInfo->lpDirectory);
    EXPECT_EQ(SW_SHOWNORMAL, pInfo->nShow);
}

// Run in a child whose Windows version the parent chose through Wine's per-program setting.
TEST(LaunchAppTest, ChildVerbFollowsWindowsVersion)
{
    if (!IsChildTest())
    {
        GTEST_SKIP() << "runs as a child of VerbIsOpenBeforeWindows6";
    }
    ProbeLaunchApp launcher;
    launcher.Allocate();
    launcher.SetExecuteInfo(L"C:\\pkg\\Setup.exe", L"");
    EXPECT_EQ(EnvironmentValue(L"LAUNCHER_EXPECT_VERB"), std::wstring(launcher.Info()->lpVerb));
}

TEST(LaunchAppTest, VerbIsRunasFromWindows6AndOpenBefore)
{
    EXPECT_EQ(0,
              RunSelfTest("LaunchAppTest.ChildVerbFollowsWindowsVersion", {L"LAUNCHER_EXPECT_VERB=runas"}));

    const wchar_t kCopy[] = L"LaunchAppXpProbe.exe";
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\LaunchAppXpProbe.exe", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr));
    RegSetValueExW(hKey, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"winxp"), sizeof(L"winxp"));
    RegCloseKey(hKey);
    EXPECT_EQ(0, RunSelfTest("LaunchAppTest.ChildVerbFollowsWindowsVersion", {L"LAUNCHER_EXPECT_VERB=open"},
                             kCopy));
}

TEST(LaunchAppTest, SearchStopsAfterTenThousandEntries)
{
    TempFolder temp;
    // The folder pass counts every entry, files too. Wine lists entries sorted by name, so
    // the installer's folder "zz" comes after every "f" file.
    std::wstring strSmall = temp.Make(L"small\\");
    std::wstring strLarge = temp.Make(L"large\\");
    for (int i = 0; i < 10002; i++)
    {
        wchar_t szName[32];
        swprintf(szName, 32, L"f%05d", i);
        HANDLE h =
            CreateFileW((strLarge + szName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
    }
    for (int i = 0; i < 100; i++)
    {
        WriteTextFile(strSmall + L"f" + std::to_wstring(i), "");
    }
    CopyInstaller(temp.Make(L"small\\zz\\Setup.exe"));
    CopyInstaller(temp.Make(L"large\\zz\\Setup.exe"));
    CLaunchApp launcher;
    EXPECT_EQ(6, launcher.Run(strSmall.c_str(), L"/exit=6"));
    EXPECT_EQ(LAUNCH_NOT_STARTED, launcher.Run(strLarge.c_str(), L"/exit=6"));
    EXPECT_TRUE(ReadInstallerRecords(temp.Path() + L"large\\zz\\Setup.exe").empty());
}
