// CLaunchApp: finds one update target's installer in its package folder, starts it
// elevated and waits for its exit code.
#include "LaunchApp.h"

#include "FileFind.h"

#include <shlwapi.h>

namespace
{
const int kMaxVisits = 10000;

CString withTrailingBackslash(const CString& strFolder)
{
    if (strFolder[strFolder.GetLength() - 1] == L'\\')
    {
        return strFolder;
    }
    return strFolder + L"\\";
}

// Counts one entry of the search; TRUE when the search must stop.
bool countVisit(int& nVisits)
{
    if (nVisits > kMaxVisits)
    {
        return true;
    }
    nVisits++;
    return false;
}
} // namespace

CLaunchApp::~CLaunchApp()
{
    delete m_pExecuteInfo;
}

int CLaunchApp::Run(const CString& strPackageFolder, const CString& strParameters)
{
    int nResult = LAUNCH_NOT_STARTED;
    CStringArray arrDescriptions;
    int nVisits = 0;
    CString strName;
    if (FindFiles(strPackageFolder, arrDescriptions, nVisits, L"*.esi") > 0)
    {
        GetPrivateProfileStringW(L"Version", L"ExecuteName", L"", strName.GetBuffer(MAX_PATH), MAX_PATH,
                                 arrDescriptions[0]);
        strName.ReleaseBuffer();
    }
    if (strName.IsEmpty())
    {
        strName = L"Setup.exe";
    }
    // The name comes from the package: it must not lead the search out of the package folder.
    if (!IsPlainFileName(strName))
    {
        return nResult;
    }
    CStringArray arrInstallers;
    nVisits = 0;
    if (FindFiles(strPackageFolder, arrInstallers, nVisits, strName) == 0)
    {
        return nResult;
    }
    m_pExecuteInfo = new SHELLEXECUTEINFOW();
    m_strInstallerPath = arrInstallers[0];
    m_strParameters = strParameters;
    SetExecuteInfo(m_strInstallerPath, m_strParameters);
    nResult = Execute();
    delete m_pExecuteInfo;
    m_pExecuteInfo = nullptr;
    return nResult;
}

int CLaunchApp::FindFiles(const CString& strFolder, CStringArray& arrFound, int& nVisits,
                          const CString& strPattern)
{
    if (strFolder.IsEmpty())
    {
        return arrFound.GetSize();
    }
    CString strBase = withTrailingBackslash(strFolder);

    CFileFind finder;
    BOOL bMore = finder.FindFile(strBase + strPattern);
    if (!bMore)
    {
        nVisits++;
    }
    while (bMore)
    {
        bMore = finder.FindNextFile();
        CString strPath = finder.GetFilePath();
        if (!PathIsDirectoryW(strPath))
        {
            arrFound.Add(strPath);
        }
        if (countVisit(nVisits))
        {
            break;
        }
    }

    bMore = finder.FindFile(strBase + L"*");
    if (!bMore)
    {
        nVisits++;
    }
    while (bMore)
    {
        bMore = finder.FindNextFile();
        CString strPath = finder.GetFilePath();
        if (strPath == strBase + L"." || strPath == strBase + L"..")
        {
            continue;
        }
        if (PathIsDirectoryW(strPath))
        {
            FindFiles(strPath + L"\\", arrFound, nVisits, strPattern);
        }
        if (countVisit(nVisits))
        {
            break;
        }
    }
    return arrFound.GetSize();
}

bool CLaunchApp::IsPlainFileName(const CString& strName)
{
    if (strName.IsEmpty())
    {
        return false;
    }
    // Windows drops trailing dots and spaces, so ". ." would name the folder itself.
    bool bOnlyDots = true;
    for (int i = 0; i < strName.GetLength(); i++)
    {
        WCHAR ch = strName[i];
        if (ch == L'\\' || ch == L'/' || ch == L':' || ch < 0x20)
        {
            return false;
        }
        bOnlyDots = bOnlyDots && (ch == L'.' || ch == L' ');
    }
    return !bOnlyDots;
}

void CLaunchApp::SetExecuteInfo(const CString& strFile, const CString& strParameters)
{
    if (m_pExecuteInfo == nullptr)
    {
        return;
    }
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    bool bElevate = GetVersionExW(&version) && version.dwMajorVersion >= 6;
    // The strings must outlive the start: keep them in the members.
    m_strInstallerPath = strFile;
    m_strParameters = strParameters;
    *m_pExecuteInfo = SHELLEXECUTEINFOW();
    m_pExecuteInfo->cbSize = sizeof(SHELLEXECUTEINFOW);
    // No error box of the shell's own: a package whose installer cannot start must not stop
    // the run until someone clicks; the worker records 259 instead.
    m_pExecuteInfo->fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    m_pExecuteInfo->hwnd = nullptr;
    m_pExecuteInfo->lpVerb = bElevate ? L"runas" : L"open";
    m_pExecuteInfo->lpFile = m_strInstallerPath;
    m_pExecuteInfo->lpParameters = m_strParameters;
    m_pExecuteInfo->lpDirectory = nullptr;
    m_pExecuteInfo->nShow = SW_SHOWNORMAL;
}

int CLaunchApp::Execute()
{
    if (m_pExecuteInfo == nullptr)
    {
        return LAUNCH_NOT_STARTED;
    }
    BOOL bStarted = ShellExecuteExW(m_pExecuteInfo);
    HANDLE hProcess = m_pExecuteInfo->hProcess;
    if (!bStarted || reinterpret_cast<INT_PTR>(m_pExecuteInfo->hInstApp) <= 32 || hProcess == nullptr)
    {
        if (hProcess != nullptr)
        {
            CloseHandle(hProcess);
        }
        return LAUNCH_NOT_STARTED;
    }
    // An installer may itself end with code 259 (STILL_ACTIVE): the end of the process, not
    // its code, ends the wait.
    DWORD nExitCode = STILL_ACTIVE;
    for (;;)
    {
        DWORD nWait = WaitForSingleObject(hProcess, 500);
        if (!GetExitCodeProcess(hProcess, &nExitCode))
        {
            nExitCode = LAUNCH_NOT_STARTED;
            break;
        }
        if (nWait != WAIT_TIMEOUT || nExitCode != STILL_ACTIVE)
        {
            break;
        }
    }
    CloseHandle(hProcess);
    m_pExecuteInfo->hProcess = nullptr;
    return static_cast<int>(nExitCode);
}
