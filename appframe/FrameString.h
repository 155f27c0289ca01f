// CString: a wide, growable text of the application framework. (Not String.h, which
// would shadow the C library's <string.h> on a case-insensitive disk.)
#pragma once

#include <windows.h>

#include <string>

class CString
{
public:
    CString() = default;
    CString(LPCWSTR psz) : m_str(psz ? psz : L"") {}
    CString(LPCWSTR psz, int nLength) : m_str(psz, static_cast<size_t>(nLength)) {}
    CString(const std::wstring& str) : m_str(str) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    operator LPCWSTR() const { return m_str.c_str(); }
    const std::wstring& Str() const { return m_str; }

    WCHAR GetAt(int nIndex) const { return m_str.at(static_cast<size_t>(nIndex)); }
    void SetAt(int nIndex, WCHAR ch) { m_str.at(static_cast<size_t>(nIndex)) = ch; }
    WCHAR operator[](int nIndex) const { return GetAt(nIndex); }

    CString& operator=(LPCWSTR psz);
    CString& operator+=(const CString& str);
    CString& operator+=(WCHAR ch);
    friend CString operator+(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_str != b.m_str; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.m_str == (b ? b : L""); }
    friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }

    // Index of the first occurrence at or after nStart, or -1.
    int Find(LPCWSTR pszSub, int nStart = 0) const;
    int Find(WCHAR ch, int nStart = 0) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    // Formats with the C library's wide printf rules; for the program's own formats only.
    void Format(LPCWSTR pszFormat, ...);

    // A buffer of at least nMinLength characters plus a terminator; ReleaseBuffer takes the
    // text up to its terminator (or nNewLength characters) back.
    LPWSTR GetBuffer(int nMinLength);
    void ReleaseBuffer(int nNewLength = -1);

private:
    std::wstring m_str;
};
