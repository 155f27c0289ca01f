// Fixtures of the programs' tests under Wine: temporary folders, text files, installer stand-ins,
// links made on the Unix side, an INI reader of our own and child processes.
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

// Gives tests files, folders, links and child processes, and removes temporary folders and
// Unix-side items in destructors. Child processes go through RunProgram, which builds the
// environment, waits and returns an exit code; RunSelfTest uses it to run this same program again
// with a marker variable set. Links and deep folder chains are made by runUnixShell, which starts
// the host's shell and polls for a marker file. A link or chain made inside a TempFolder has to be
// destroyed before that folder.
std::wstring BinFolder()
{
    wchar_t szPath[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, szPath, MAX_PATH * 4);
    std::wstring str(szPath);
    return str.substr(0, str.find_last_of(L'\\') + 1);
}

TempFolder::TempFolder()
{
    wchar_t szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    static LONG nCounter = 0;
    for (;;)
    {
        wchar_t szName[64];
        // Process id and counter keep parallel test programs and several folders of one program
        // apart. A name that is already taken makes CreateDirectoryW fail, and the loop tries the
        // next number.
        swprintf(szName, 64, L"launcher-%lu-%ld\\", GetCurrentProcessId(), InterlockedIncrement(&nCounter));
        m_strPath = std::wstring(szTemp) + szName;
        if (CreateDirectoryW(m_strPath.c_str(), nullptr))
        {
            return;
        }
    }
}

namespace
{
// Removes the folder and everything in it, deepest first, without a stack frame per level
// (the tests make chains of thousands of folders). A link is not followed: whoever made it
// removes it.
void removeTree(const std::wstring& strRoot)
{
    std::vector<std::wstring> arrFolders = {strRoot};
    // Goes by index because the loop body appends to arrFolders, which would invalidate iterators.
    // Subfolders found here are visited later in the same loop, so the list ends up with each
    // parent before its children.
    for (size_t i = 0; i < arrFolders.size(); i++)
    {
        WIN32_FIND_DATAW data;
        HANDLE hFind = FindFirstFileW((arrFolders[i] + L"*").c_str(), &data);
        while (hFind != INVALID_HANDLE_VALUE)
        {
            std::wstring strName = data.cFileName;
            std::wstring strPath = arrFolders[i] + strName;
            bool bLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (strName == L"." || strName == L".." || bLink)
            {
            }
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                arrFolders.push_back(strPath + L"\\");
            }
            else
            {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(strPath.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(strPath.c_str());
            }
            if (!FindNextFileW(hFind, &data))
            {
                FindClose(hFind);
                break;
            }
        }
    }
    // Going backwards removes children before parents: root, a, a\b are removed as a\b, a, root. A
    // folder that still holds a skipped link is not empty, so it stays.
    for (size_t i = arrFolders.size(); i-- > 0;)
    {
        RemoveDirectoryW(arrFolders[i].c_str());
    }
}
} // namespace

TempFolder::~TempFolder()
{
    removeTree(m_strPath);
}

std::wstring TempFolder::Make(const std::wstring& strRelative) const
{
    std::wstring strPath = m_strPath + strRelative;
    // The search starts just after the temporary folder's own path. For "a\b\f.txt" it makes a and
    // then a\b, but not f.txt; a folder that exists already only makes the call fail, which is
    // ignored.
    for (size_t n = m_strPath.size(); (n = strPath.find(L'\\', n)) != std::wstring::npos; n++)
    {
        CreateDirectoryW(strPath.substr(0, n).c_str(), nullptr);
    }
    return strPath;
}

void WriteTextFile(const std::wstring& strPath, const std::string& strText)
{
    FILE* pFile = _wfopen(strPath.c_str(), L"wb");
    // A failed ASSERT leaves this function only; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_NE(nullptr, pFile) << Narrow(strPath);
    fwrite(strText.data(), 1, strText.size(), pFile);
    fclose(pFile);
}

std::string ReadTextFile(const std::wstring& strPath)
{
    std::string strText;
    FILE* pFile = _wfopen(strPath.c_str(), L"rb");
    // A file that cannot be opened reads as empty text, so an installer without a log gives no
    // records instead of an error.
    if (pFile == nullptr)
    {
        return strText;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pFile)) > 0)
    {
        strText.append(buffer, n);
    }
    fclose(pFile);
    return strText;
}

void CopyInstaller(const std::wstring& strPath)
{
    ASSERT_TRUE(CopyFileW((BinFolder() + L"FakeInstaller.exe").c_str(), strPath.c_str(), FALSE))
        << Narrow(strPath);
}

std::vector<InstallerRecord> ReadInstallerRecords(const std::wstring& strInstallerPath)
{
    std::vector<InstallerRecord> arrRecords;
    std::istringstream in(ReadTextFile(strInstallerPath + L".log"));
    std::string strLine;
    while (std::getline(in, strLine))
    {
        InstallerRecord record = {};
        size_t nCwd = strLine.find("\tcwd=");
        size_t nElevated = strLine.find("\televated=");
        // Lines of another shape are skipped. In "args=/S<tab>cwd=C:\x<tab>elevated=1" nCwd is 7
        // and nElevated 16, so the pieces are "/S" from position 5 with length 2, "C:\x" from 12
        // with length 4, and "1" from 26.
        if (strLine.compare(0, 5, "args=") != 0 || nCwd == std::string::npos ||
            nElevated == std::string::npos)
        {
            continue;
        }
        record.strArgs = strLine.substr(5, nCwd - 5);
        record.strFolder = strLine.substr(nCwd + 5, nElevated - nCwd - 5);
        record.bElevated = strLine.substr(nElevated + 10) == "1";
        arrRecords.push_back(record);
    }
    return arrRecords;
}

IniContent ParseIni(const std::string& strText)
{
    IniContent content;
    std::istringstream in(strText);
    std::string strLine;
    // Keys before the first section header belong to the section with the empty name.
    std::string strSection;
    while (std::getline(in, strLine))
    {
        // Carriage returns and trailing spaces go first; otherwise the closing bracket of a header
        // would not be the last character.
        while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' '))
        {
            strLine.pop_back();
        }
        if (!strLine.empty() && strLine.front() == '[' && strLine.back() == ']')
        {
            strSection = strLine.substr(1, strLine.size() - 2);
            // Naming the section creates it, so a header without keys is still told apart from a
            // missing section.
            content[strSection];
            continue;
        }
        size_t nEquals = strLine.find('=');
        // The first equals sign splits the line: "a=b=c" gives key "a" and value "b=c". Spaces
        // around the sign are kept, and lines without one or starting with a semicolon are
        // ignored.
        if (nEquals != std::string::npos && strLine[0] != ';')
        {
            content[strSection][strLine.substr(0, nEquals)] = strLine.substr(nEquals + 1);
        }
    }
    return content;
}

std::string Narrow(const std::wstring& str)
{
    // The first call only measures. As the length is passed explicitly, no terminating null is
    // counted, and an empty string gives 0 and an empty result.
    int n = WideCharToMultiByte(CP_UTF8, 0, str.c_str(), static_cast<int>(str.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, str.c_str(), static_cast<int>(str.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& str)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, str.c_str(), static_cast<int>(str.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, str.c_str(), static_cast<int>(str.size()), &out[0], n);
    return out;
}

std::wstring Quote(const std::wstring& str)
{
    return L"\"" + str + L"\"";
}

long RunSelfTest(const std::string& strFilter, const std::vector<std::wstring>& arrExtraEnv,
                 const std::wstring& strCopyName)
{
    wchar_t szSelf[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, szSelf, MAX_PATH * 4);
    std::wstring strProgram = szSelf;
    if (!strCopyName.empty())
    {
        strProgram = BinFolder() + strCopyName;
        if (!CopyFileW(szSelf, strProgram.c_str(), FALSE))
        {
            ADD_FAILURE() << "cannot copy the test program to " << Narrow(strProgram);
            // Differs from RunProgram's own -1000 and -1001, so the returned code tells which step
            // failed.
            return -1002;
        }
    }
    std::vector<std::wstring> arrEnv = arrExtraEnv;
    arrEnv.push_back(L"LAUNCHER_CHILD_TEST=1");
    long nCode = RunProgram(Quote(strProgram) + L" --gtest_filter=" + Widen(strFilter), arrEnv);
    if (!strCopyName.empty())
    {
        DeleteFileW(strProgram.c_str());
    }
    return nCode;
}

bool IsChildTest()
{
    // With no buffer the call returns the size needed, so the variable's presence counts and its
    // value does not.
    return GetEnvironmentVariableW(L"LAUNCHER_CHILD_TEST", nullptr, 0) != 0;
}

std::wstring EnvironmentValue(const wchar_t* pszName)
{
    wchar_t szValue[1024];
    DWORD n = GetEnvironmentVariableW(pszName, szValue, 1024);
    // On success n excludes the terminating null. A value that does not fit returns the size
    // needed, 1024 or more, and is reported as empty, just like an unset variable.
    return n > 0 && n < 1024 ? std::wstring(szValue, n) : std::wstring();
}

DWORD TestWaitMs(DWORD nMs)
{
    const unsigned long nScale = wcstoul(EnvironmentValue(L"RN_TEST_WAIT_SCALE").c_str(), nullptr, 10);
    // An unset variable or text that is no number parses as 0 and leaves nMs alone; a scale of 3
    // turns 20000 into 60000.
    return nScale > 1 ? nMs * nScale : nMs;
}

BOOL StartOnceMoreAfterInternalError(const std::function<BOOL()>& start)
{
    if (start())
    {
        return TRUE;
    }
    // The error has to be read before any other call can replace it.
    if (GetLastError() != ERROR_INTERNAL_ERROR)
    {
        return FALSE;
    }
    Sleep(500);
    // The second answer is final, and its last error is left for the caller to report.
    return start();
}

long RunProgram(const std::wstring& strCommandLine, const std::vector<std::wstring>& arrExtraEnv,
                DWORD nTimeoutMs)
{
    std::wstring strEnvironment;
    LPWCH pCurrent = GetEnvironmentStringsW();
    // The block is a row of null-terminated strings closed by an empty one, so each step skips a
    // string and its null.
    for (LPWCH p = pCurrent; *p != L'\0'; p += wcslen(p) + 1)
    {
        strEnvironment.append(p).push_back(L'\0');
    }
    FreeEnvironmentStringsW(pCurrent);
    for (const std::wstring& strLine : arrExtraEnv)
    {
        strEnvironment.append(strLine).push_back(L'\0');
    }
    // This extra null closes the block: A=1 and B=2 are stored as "A=1\0B=2\0\0".
    strEnvironment.push_back(L'\0');

    // CreateProcessW may write into the command line, so it gets a modifiable copy.
    std::wstring strLine = strCommandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!StartOnceMoreAfterInternalError(
            [&]
            {
                // Without CREATE_UNICODE_ENVIRONMENT the wide-character block would be read as
                // ANSI text.
                return CreateProcessW(nullptr, &strLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                      &strEnvironment[0], nullptr, &startup, &process);
            }))
    {
        ADD_FAILURE() << "cannot start " << Narrow(strCommandLine) << ": error " << GetLastError();
        return -1001;
    }
    CloseHandle(process.hThread);
    long nExitCode = -1000;
    if (WaitForSingleObject(process.hProcess, TestWaitMs(nTimeoutMs)) == WAIT_OBJECT_0)
    {
        DWORD nCode = 0;
        GetExitCodeProcess(process.hProcess, &nCode);
        nExitCode = static_cast<long>(nCode);
    }
    else
    {
        // A child that overstays is ended so that it does not outlive the test; the result stays
        // -1000, not the exit code 1 given here.
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return nExitCode;
}

void PumpMessages()
{
    MSG msg;
    // PeekMessageW returns at once when the queue is empty, so this never waits for messages still
    // to come.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

namespace
{
// Wine's own path conversions, found at run time: they exist only under Wine.
std::string unixPath(const std::wstring& strPath)
{
    typedef char*(CDECL * UnixNameFunction)(LPCWSTR);
    UnixNameFunction pUnixName = reinterpret_cast<UnixNameFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Where the function does not exist the result stays empty, which callers report as a test
    // failure.
    char* pszName = pUnixName != nullptr ? pUnixName(strPath.c_str()) : nullptr;
    std::string strName = pszName != nullptr ? pszName : "";
    if (pszName != nullptr)
    {
        // The name was allocated on the process heap for the caller, so it is freed here once
        // copied.
        HeapFree(GetProcessHeap(), 0, pszName);
    }
    return strName;
}

std::wstring dosPath(const char* pszUnixPath)
{
    typedef WCHAR*(CDECL * DosNameFunction)(const char*);
    DosNameFunction pDosName = reinterpret_cast<DosNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* pszName = pDosName != nullptr ? pDosName(pszUnixPath) : nullptr;
    std::wstring strName = pszName != nullptr ? pszName : L"";
    if (pszName != nullptr)
    {
        HeapFree(GetProcessHeap(), 0, pszName);
    }
    return strName;
}

// Runs strCommand with the host's shell and waits up to 20 s for it to succeed. Wine
// reports neither the end nor the exit code of a Unix program, so the command leaves a
// marker file behind when it has succeeded.
bool runUnixShell(const std::string& strCommand)
{
    static LONG nCounter = 0;
    wchar_t szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    // A name of its own for each call keeps a marker left by an earlier command from counting as
    // this one's success.
    std::wstring strMarker = std::wstring(szTemp) + L"unix-done-" + std::to_wstring(GetCurrentProcessId()) +
                             L"-" + std::to_wstring(InterlockedIncrement(&nCounter));
    std::string strUnixMarker = unixPath(strMarker);
    std::wstring strShell = dosPath("/bin/sh");
    if (strUnixMarker.empty() || strShell.empty())
    {
        ADD_FAILURE() << "not under Wine: no Unix side";
        return false;
    }
    // touch runs only after the command succeeds, so a failing command shows up as a timeout. The
    // whole command is one double-quoted argument to -c and must not contain double quotes itself.
    std::wstring strLine =
        Quote(strShell) + L" -c " + Quote(Widen(strCommand + " && touch " + ShellQuoted(strUnixMarker)));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!StartOnceMoreAfterInternalError(
            [&] {
                return CreateProcessW(nullptr, &strLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                      &process);
            }))
    {
        ADD_FAILURE() << "cannot start the host's shell: error " << GetLastError();
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const DWORD nStart = GetTickCount();
    // The unsigned difference stays right even when the tick count wraps to 0 during the wait.
    while (GetTickCount() - nStart < TestWaitMs(20000))
    {
        if (GetFileAttributesW(strMarker.c_str()) != INVALID_FILE_ATTRIBUTES)
        {
            DeleteFileW(strMarker.c_str());
            return true;
        }
        Sleep(10);
    }
    ADD_FAILURE() << "the host's shell did not finish: " << strCommand;
    return false;
}

} // namespace

std::string ShellQuoted(const std::string& str)
{
    std::string strQuoted = "'";
    // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'.
    for (char c : str)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

UnixMade::~UnixMade()
{
    // The removal command runs only when making succeeded; after a failed Make anything half made
    // stays.
    if (m_bMade)
    {
        runUnixShell(m_strRemove);
    }
}

void UnixMade::Make(const std::string& strMake, const std::string& strRemove)
{
    m_strRemove = strRemove;
    m_bMade = runUnixShell(strMake);
}

UnixLink::UnixLink(const std::wstring& strLink, const std::wstring& strTarget)
{
    // Windows' own deletion would delete a file link's target, or refuse a folder link.
    std::string strUnixLink = unixPath(strLink);
    std::string strUnixTarget = unixPath(strTarget);
    if (strUnixLink.empty() || strUnixTarget.empty())
    {
        ADD_FAILURE() << "no Unix path for the link " << Narrow(strLink);
        return;
    }
    // rm removes the link itself and leaves its target alone.
    Make("ln -s " + ShellQuoted(strUnixTarget) + " " + ShellQuoted(strUnixLink),
         "rm -f " + ShellQuoted(strUnixLink));
}

UnixFolderChain::UnixFolderChain(const std::wstring& strFolder, int nDepth)
{
    std::string strFirst = unixPath(strFolder + L"d");
    if (strFirst.empty())
    {
        ADD_FAILURE() << "no Unix path for " << Narrow(strFolder);
        return;
    }
    std::string strPath = strFirst;
    // Starts at 1 because strFirst is already the first level: a depth of 3 gives d/d/d. A depth
    // below 1 still makes one folder.
    for (int i = 1; i < nDepth; i++)
    {
        strPath += "/d";
    }
    // One command makes the whole chain, and removing its first folder takes all the levels below
    // with it.
    Make("mkdir -p " + ShellQuoted(strPath), "rm -rf " + ShellQuoted(strFirst));
}
