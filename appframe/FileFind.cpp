// CFileFind: enumerates the entries that match a path pattern.
#include "FileFind.h"

#include <cwchar>

// Reads one entry ahead of the caller, so that FindNextFile can tell whether the entry it makes
// current is the last. FindFile puts the first match in m_next, and FindNextFile moves it to
// m_current before fetching another. With two matches, the second call returns FALSE yet makes the
// second entry current.
BOOL CFileFind::FindFile(LPCWSTR pszPattern)
{
    Close();
    CString strPattern(pszPattern);
    int nSlash = -1;
    for (int i = 0; i < strPattern.GetLength(); i++)
    {
        if (strPattern[i] == L'\\' || strPattern[i] == L'/' || (i == 1 && strPattern[i] == L':'))
        {
            nSlash = i;
        }
    }
    m_strRoot = strPattern.Left(nSlash + 1);
    m_hFind = ::FindFirstFileW(pszPattern, &m_next);
    m_bHaveNext = m_hFind != INVALID_HANDLE_VALUE;
    return m_bHaveNext;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_bHaveNext)
    {
        return FALSE;
    }
    m_current = m_next;
    m_bHaveNext = ::FindNextFileW(m_hFind, &m_next);
    return m_bHaveNext;
}

void CFileFind::Close()
{
    if (m_hFind != INVALID_HANDLE_VALUE)
    {
        ::FindClose(m_hFind);
        m_hFind = INVALID_HANDLE_VALUE;
    }
    m_bHaveNext = FALSE;
}

BOOL CFileFind::IsDots() const
{
    return IsDirectory() &&
           (wcscmp(m_current.cFileName, L".") == 0 || wcscmp(m_current.cFileName, L"..") == 0);
}
