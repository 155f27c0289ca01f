// CLaunchApp: finds one update target's installer in its package folder, starts it
// elevated and waits for its exit code.
#include "LaunchApp.h"

#include "FileFind.h"
#include "IniValue.h"

#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kMaxVisits = 10000;

FinalPathNameFunction g_pfnFinalPathName = &GetFinalPathNameByHandleW;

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

// The final path of an existing file or folder, every link and junction on the way
// resolved, with a closing "\"; FALSE when it cannot be opened or asked.
bool realPath(const CString& strPath, std::wstring& strReal)
{
    HANDLE hFile =
        CreateFileW(strPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD nLength = 0;
    for (int nTry = 0; nTry < 2; nTry++)
    {
        nLength = g_pfnFinalPathName(hFile, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (nLength < buffer.size())
        {
            break;
        }
        buffer.resize(nLength + 1);
    }
    CloseHandle(hFile);
    if (nLength == 0 || nLength >= buffer.size())
    {
        return false;
    }
    strReal.assign(buffer.data(), nLength);
    if (strReal.back() != L'\\')
    {
        strReal += L'\\';
    }
    return true;
}

// The real path of the package folder, against which every entry of its search is held.
class CPackageBounds
{
public:
    explicit CPackageBounds(const CString& strFolder) { m_bKnown = realPath(strFolder, m_strRoot); }
    // TRUE when the real path of strPath is the package folder or lies below it: a link or
    // junction that leads out of the package is neither followed nor started. Where the
    // system gives no real path (some network redirectors, a volume without a drive
    // letter), only what is itself a link is refused: the search reaches an entry only
    // through folders that passed this test.
    bool Contains(const CString& strPath) const
    {
        // Nothing from MAX_PATH on can be started or read, and Windows itself lists nothing
        // there: a chain of folders deeper than that is not walked to its end.
        if (strPath.GetLength() >= MAX_PATH)
        {
            return false;
        }
        std::wstring strReal;
        if (m_bKnown && realPath(strPath, strReal))
        {
            return strReal.size() >= m_strRoot.size() &&
                   CompareStringOrdinal(strReal.c_str(), static_cast<int>(m_strRoot.size()),
                                        m_strRoot.c_str(), static_cast<int>(m_strRoot.size()),
                                        TRUE) == CSTR_EQUAL;
        }
        DWORD nAttributes = GetFileAttributesW(strPath);
        return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }

private:
    bool m_bKnown = false;
    std::wstring m_strRoot;
};

// A folder of the search whose folder pass is under way: its entries, read when the
// folder was entered, and the next one to take.
struct PendingFolder
{
    std::vector<CString> arrEntries;
    size_t nNext = 0;
};

// The file pass of one folder, then its entries for the folder pass, counted as the
// recursive search counted them.
std::unique_ptr<PendingFolder> enterFolder(const CString& strFolder, const CPackageBounds& bounds,
                                           CStringArray& arrFound, int& nVisits, const CString& strPattern)
{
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
        if (!PathIsDirectoryW(strPath) && bounds.Contains(strPath))
        {
            arrFound.Add(strPath);
        }
        if (countVisit(nVisits))
        {
            break;
        }
    }

    std::unique_ptr<PendingFolder> pFolder(new PendingFolder);
    bMore = finder.FindFile(strBase + L"*");
    if (!bMore)
    {
        nVisits++;
    }
    // Every entry taken costs a visit and the search stops past kMaxVisits: entries beyond
    // the visits left are never taken, so they are not read.
    const size_t nRoom = static_cast<size_t>(kMaxVisits + 2 - std::min(std::max(nVisits, 0), kMaxVisits));
    while (bMore && pFolder->arrEntries.size() < nRoom)
    {
        bMore = finder.FindNextFile();
        CString strPath = finder.GetFilePath();
        if (strPath == strBase + L"." || strPath == strBase + L"..")
        {
            continue;
        }
        pFolder->arrEntries.push_back(strPath);
    }
    return pFolder;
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
    // A name too large to read names no installer of ours: nothing is started.
    if (FindFiles(strPackageFolder, arrDescriptions, nVisits, L"*.esi") > 0 &&
        !ReadIniValue(arrDescriptions[0], L"Version", L"ExecuteName", strName))
    {
        return nResult;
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
    CPackageBounds bounds(strFolder);
    // Depth first with a stack of its own: a package of thousands of nested folders must
    // not exhaust the thread's stack.
    std::vector<std::unique_ptr<PendingFolder>> arrStack;
    arrStack.push_back(enterFolder(strFolder, bounds, arrFound, nVisits, strPattern));
    while (!arrStack.empty())
    {
        PendingFolder& folder = *arrStack.back();
        if (folder.nNext == folder.arrEntries.size())
        {
            arrStack.pop_back();
            // The entry of the parent that led here is counted once its folder is done.
            if (!arrStack.empty() && countVisit(nVisits))
            {
                arrStack.back()->nNext = arrStack.back()->arrEntries.size();
            }
            continue;
        }
        const CString& strEntry = folder.arrEntries[folder.nNext++];
        if (PathIsDirectoryW(strEntry) && bounds.Contains(strEntry))
        {
            arrStack.push_back(enterFolder(strEntry + L"\\", bounds, arrFound, nVisits, strPattern));
        }
        else if (countVisit(nVisits))
        {
            folder.nNext = folder.arrEntries.size();
        }
    }
    return arrFound.GetSize();
}

FinalPathNameFunction CLaunchApp::ReplaceFinalPathName(FinalPathNameFunction pfnFinalPathName)
{
    FinalPathNameFunction pfnReplaced = g_pfnFinalPathName;
    g_pfnFinalPathName = pfnFinalPathName;
    return pfnReplaced;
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
