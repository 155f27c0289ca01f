// CFileFind: enumerates the entries that match a path pattern.
#pragma once

#include "FrameString.h"

class CFileFind
{
public:
    CFileFind() = default;
    ~CFileFind() { Close(); }
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Starts a search for pszPattern (a folder path with a file pattern); TRUE when at least
    // one entry matches. FindNextFile must then be called to reach the first entry.
    BOOL FindFile(LPCWSTR pszPattern);
    // Makes the next entry current; FALSE when the entry it made current is the last one.
    BOOL FindNextFile();
    void Close();

    CString GetFileName() const { return CString(m_current.cFileName); }
    // The search's folder followed by the entry's name.
    CString GetFilePath() const { return m_strRoot + GetFileName(); }
    BOOL IsDirectory() const { return (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    BOOL IsDots() const;

private:
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW m_current = {};
    WIN32_FIND_DATAW m_next = {};
    BOOL m_bHaveNext = FALSE;
    CString m_strRoot;
};
