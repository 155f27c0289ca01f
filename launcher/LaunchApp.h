// CLaunchApp: finds one update target's installer in its package folder, starts it
// elevated and waits for its exit code.
#pragma once

#include "StringArray.h"

#include <shellapi.h>

// The code of a target whose installer did not run (not found, not started, declined).
#define LAUNCH_NOT_STARTED 259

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
    // or folder whose final path (links and junctions resolved) leads out of it, or cannot
    // be resolved (a path beyond MAX_PATH, say), is neither listed nor searched. nVisits
    // counts the entries seen by the whole search (the caller starts it at 0); past 10000
    // the search stops. Returns arrFound's size.
    static int FindFiles(const CString& strFolder, CStringArray& arrFound, int& nVisits,
                         const CString& strPattern);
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
