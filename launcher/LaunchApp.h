// CLaunchApp: finds one update target's installer in its package folder, starts it
// elevated and waits for its exit code.
#pragma once

#include "StringArray.h"

#include <shellapi.h>

// The code of a target whose installer did not run (not found, not started, declined).
#define LAUNCH_NOT_STARTED 259

// GetFinalPathNameByHandleW, through which the package search learns real paths.
typedef DWORD(WINAPI* FinalPathNameFunction)(HANDLE hFile, LPWSTR pszPath, DWORD nSize, DWORD nFlags);

class CLaunchApp
{
public:
    CLaunchApp() = default;
    virtual ~CLaunchApp();
    CLaunchApp(const CLaunchApp&) = delete;
    CLaunchApp& operator=(const CLaunchApp&) = delete;

    // The installer's exit code, or LAUNCH_NOT_STARTED when no installer ran.
    int Run(const CString& strPackageFolder, const CString& strParameters);
    // Appends the full path of every file (not folder) under strFolder, subfolders
    // included, whose name matches strPattern: a folder's own files first, then each
    // subfolder in enumeration order. Only what really lies under strFolder counts: a file
    // or folder whose final path (links and junctions resolved) leads out of it is neither
    // listed nor searched; where no final path can be had, neither is a link; nor is a
    // path of MAX_PATH characters or more, which could not be started. nVisits
    // counts the entries seen by the whole search (the caller starts it at 0); past 10000
    // the search stops. Returns arrFound's size.
    static int FindFiles(const CString& strFolder, CStringArray& arrFound, int& nVisits,
                         const CString& strPattern);
    // Puts pfnFinalPathName in the place of the system's GetFinalPathNameByHandleW for the
    // package search and answers the one it replaces (for tests of systems that give no
    // final path).
    static FinalPathNameFunction ReplaceFinalPathName(FinalPathNameFunction pfnFinalPathName);
    // TRUE when an installer name read from a package file stays inside the package
    // folder: a plain file name or pattern, with no folder part, drive or stream.
    static bool IsPlainFileName(const CString& strName);

    // Fills the execute information for starting strFile with strParameters.
    void SetExecuteInfo(const CString& strFile, const CString& strParameters);
    // Starts the process and waits for it to end; its exit code, or LAUNCH_NOT_STARTED.
    int Execute();

protected:
    SHELLEXECUTEINFOW* m_pExecuteInfo = nullptr;
    CString m_strInstallerPath;
    CString m_strParameters;
};
