// CString: a wide, growable text of the application framework.
#include "FrameString.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

// Wraps a std::wstring behind int lengths and indexes. Left and the one-argument Mid go through
// the two-argument Mid, which clamps its range, as does Right unless it returns the whole text.
// GetBuffer lends out the storage for direct writing, and ReleaseBuffer must follow to set the
// length again.
CString& CString::operator=(LPCWSTR psz)
{
    m_str = psz ? psz : L"";
    return *this;
}

CString& CString::operator+=(const CString& str)
{
    m_str += str.m_str;
    return *this;
}

CString& CString::operator+=(WCHAR ch)
{
    m_str += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    return CString(a.m_str + b.m_str);
}

int CString::Find(LPCWSTR pszSub, int nStart) const
{
    // nStart may equal the length: an empty pszSub is then found at the end, other text gives -1.
    if (nStart < 0 || nStart > GetLength())
    {
        return -1;
    }
    size_t n = m_str.find(pszSub, static_cast<size_t>(nStart));
    return n == std::wstring::npos ? -1 : static_cast<int>(n);
}

int CString::Find(WCHAR ch, int nStart) const
{
    if (nStart < 0 || nStart > GetLength())
    {
        return -1;
    }
    size_t n = m_str.find(ch, static_cast<size_t>(nStart));
    return n == std::wstring::npos ? -1 : static_cast<int>(n);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    if (nFirst < 0)
    {
        nFirst = 0;
    }
    if (nFirst >= GetLength() || nCount <= 0)
    {
        return CString();
    }
    // substr stops at the end of the text, so the one-argument Mid can pass the whole length as
    // nCount.
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    if (nCount >= GetLength())
    {
        return *this;
    }
    return Mid(GetLength() - nCount, nCount);
}

void CString::Format(LPCWSTR pszFormat, ...)
{
    std::vector<wchar_t> buffer(64);
    for (;;)
    {
        va_list args;
        va_start(args, pszFormat);
        int n = _vsnwprintf(buffer.data(), buffer.size(), pszFormat, args);
        va_end(args);
        // A negative n means the text did not fit or the format failed, and n equal to the size
        // leaves no terminator. Both retry with a doubled buffer: 100 characters fail at 64 and
        // fit at 128.
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
        {
            m_str.assign(buffer.data(), static_cast<size_t>(n));
            return;
        }
        if (buffer.size() >= (1u << 20))
        {
            // Only an invalid format gets here: nothing sensible can be shown.
            m_str.clear();
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

LPWSTR CString::GetBuffer(int nMinLength)
{
    if (nMinLength > GetLength())
    {
        m_str.resize(static_cast<size_t>(nMinLength));
    }
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0)
    {
        // The count stops at the string's size, so a buffer filled without a terminator keeps its
        // full length.
        nNewLength = static_cast<int>(wcsnlen(m_str.c_str(), m_str.size()));
    }
    m_str.resize(static_cast<size_t>(nNewLength));
}
