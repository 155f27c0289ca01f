// Small helpers shared by the checker's steps; the launcher compiles the same source.
#include "CommonHelpers.h"

#include <iphlpapi.h>

#include <cstdlib>
#include <cwchar>
#include <new>

// Answers small questions about the system, paths, text and INI files through free functions that
// keep no state between calls. The two folder makers build on the existence tests and walk a path
// from its root down, since a folder can only be made inside an existing parent. SplitString and
// GetIniSectionNames add to the caller's vector without clearing it, so what it held before the
// call affects the number they return. VerifyOrThrow reports through an exception instead: a
// handler must catch int to receive its code.
BOOL VerifyOrThrow(BOOL bCondition, int nCode)
{
    if (!bCondition)
    {
        throw nCode;
    }
    return TRUE;
}

int GetOSKind()
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
    {
        // GetVersionExW checks the size field to learn which structure it was given, so a system
        // that refuses the extended one is asked again with the basic size.
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
        {
            return -1;
        }
    }
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    {
        switch (info.dwMinorVersion)
        {
            case 0:
                return 0;
            case 10:
                return 1;
            case 90:
                return 2;
            default:
                return -1;
        }
    }
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
    {
        if (info.dwMajorVersion >= 1 && info.dwMajorVersion <= 3)
        {
            return -1;
        }
        // The minor version plays no part here: 5.1 and 10.0 both give 4.
        return info.dwMajorVersion == 4 ? 3 : 4;
    }
    return -1;
}

BOOL IsNetworkConnected()
{
    ULONG nSize = 0;
    // With no buffer the call only reports the bytes needed, which depend on the number of
    // interfaces.
    GetIfTable(nullptr, &nSize, FALSE);
    if (nSize == 0)
    {
        return FALSE;
    }
    MIB_IFTABLE* pTable = static_cast<MIB_IFTABLE*>(calloc(1, nSize));
    if (pTable == nullptr)
    {
        return FALSE;
    }
    BOOL bConnected = FALSE;
    if (GetIfTable(pTable, &nSize, FALSE) == NO_ERROR)
    {
        for (DWORD i = 0; i < pTable->dwNumEntries && !bConnected; i++)
        {
            const MIB_IFROW& row = pTable->table[i];
            bool bKind = row.dwType == 6 || row.dwType == 15 || row.dwType == 23;
            bool bUp = row.dwOperStatus == 4 || row.dwOperStatus == 5;
            bConnected = bKind && bUp;
        }
    }
    free(pTable);
    return bConnected;
}

BOOL IsFileExist(const std::wstring& strPath)
{
    if (strPath.empty())
    {
        return FALSE;
    }
    DWORD nAttributes = GetFileAttributesW(strPath.c_str());
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

BOOL IsDirectoryExist(const std::wstring& strPath)
{
    if (strPath.empty())
    {
        return FALSE;
    }
    DWORD nAttributes = GetFileAttributesW(strPath.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL IsPathExist(const std::wstring& strPath)
{
    return GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

BOOL CreateDirectoryTree(const std::wstring& strPath)
{
    if (strPath.empty())
    {
        return FALSE;
    }
    if (IsDirectoryExist(strPath))
    {
        return TRUE;
    }
    std::wstring strFull = strPath;
    // The loop makes only what stands before a backslash, so the last folder needs one after it.
    if (strFull.back() != L'\\')
    {
        strFull += L'\\';
    }
    BOOL bResult = FALSE;
    // For "C:\a\b\" the prefixes are "C:", which is skipped as a drive, then "C:\a" and "C:\a\b".
    // A failed creation does not end the walk; a later one overwrites its result.
    for (size_t nSlash = strFull.find(L'\\', 1); nSlash != std::wstring::npos;
         nSlash = strFull.find(L'\\', nSlash + 1))
    {
        std::wstring strPrefix = strFull.substr(0, nSlash);
        bool bDrive = strPrefix.size() == 2 && strPrefix[1] == L':';
        if (!bDrive && !IsDirectoryExist(strPrefix))
        {
            bResult = CreateDirectoryW(strPrefix.c_str(), nullptr);
        }
    }
    return bResult;
}

BOOL CreatePathDirectories(const std::wstring& strPath)
{
    for (size_t nSlash = strPath.find(L'\\'); nSlash != std::wstring::npos;
         nSlash = strPath.find(L'\\', nSlash + 1))
    {
        // An empty prefix is the root of a path that begins with "\": nothing to make.
        std::wstring strPrefix = strPath.substr(0, nSlash);
        // Anything that exists is passed over, a file included; a folder below such a file then
        // fails to be made.
        if (!strPrefix.empty() && !IsPathExist(strPrefix) && !CreateDirectoryW(strPrefix.c_str(), nullptr))
        {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL GetDriveAndDirectory(std::wstring& strResult, const std::wstring& strPath)
{
    if (strPath.empty())
    {
        return FALSE;
    }
    size_t nDrive = 0;
    if (strPath.size() >= 2 && strPath[1] == L':' &&
        ((strPath[0] >= L'A' && strPath[0] <= L'Z') || (strPath[0] >= L'a' && strPath[0] <= L'z')))
    {
        nDrive = 2;
    }
    size_t nLastSlash = strPath.find_last_of(L"\\/");
    // Without a slash only the drive is kept: "C:file.ini" gives "C:", and "file.ini" gives an
    // empty text, still with TRUE.
    size_t nEnd = (nLastSlash == std::wstring::npos || nLastSlash < nDrive) ? nDrive : nLastSlash + 1;
    // The whole directory part is kept, however long it is.
    strResult = strPath.substr(0, nEnd);
    return TRUE;
}

int SplitString(std::vector<std::wstring>& arrResult, const std::wstring& strText, wchar_t chSeparator)
{
    size_t nPos = 0;
    for (;;)
    {
        size_t nFound = nPos <= strText.size() ? strText.find(chSeparator, nPos) : std::wstring::npos;
        if (nFound == std::wstring::npos || nFound == 0)
        {
            break;
        }
        arrResult.push_back(strText.substr(nPos, nFound - nPos));
        nPos = nFound + 1;
    }
    // The rest after the last separator is always added, even when empty: "a,b," split at ","
    // gives "a", "b" and "", and an empty text gives one empty piece.
    arrResult.push_back(nPos < strText.size() ? strText.substr(nPos) : std::wstring());
    return static_cast<int>(arrResult.size());
}

int GetIniSectionNames(std::vector<std::wstring>& arrResult, const std::wstring& strIniPath)
{
    DWORD nSize = 1024;
    std::vector<wchar_t> buffer;
    DWORD nCount = 0;
    for (;;)
    {
        try
        {
            buffer.assign(nSize, L'\0');
        }
        catch (const std::bad_alloc&)
        {
            return 0;
        }
        nCount = GetPrivateProfileSectionNamesW(buffer.data(), nSize, strIniPath.c_str());
        // A return of the size less two means the list was cut off, for example 1022 for the first
        // buffer of 1024, so the call is repeated with a larger one.
        if (nCount != nSize - 2)
        {
            break;
        }
        // Doubled, so that names of megabytes take a few calls rather than thousands.
        if (nSize > MAXDWORD / 2)
        {
            return 0;
        }
        nSize *= 2;
    }
    if (nCount == 0)
    {
        return 0;
    }
    int nAdded = 0;
    // The names lie back to back, each with its own terminator, so a step is the name's length
    // plus one; an empty name marks the end.
    for (const wchar_t* pName = buffer.data(); *pName != L'\0' && pName < buffer.data() + nCount;
         pName += wcslen(pName) + 1)
    {
        arrResult.push_back(pName);
        nAdded++;
    }
    return nAdded == static_cast<int>(arrResult.size()) ? nAdded : -1;
}

void TraceCaughtException(const void*, const char*, int) {}
