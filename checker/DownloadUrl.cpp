// Checks of the URLs and names that come from downloaded files and answers: the host of a
// URL, whether a URL may be fetched from the update server, the target of a redirect, and
// the plain file name a URL names.
#include "DownloadUrl.h"

#include <wininet.h>

#include <cwchar>
#include <vector>

namespace
{
bool holdsControlOrBlank(const CString& strText)
{
    for (int i = 0; i < strText.GetLength(); i++)
    {
        if (strText[i] <= L' ' || strText[i] == 0x7F)
        {
            return true;
        }
    }
    return false;
}

bool isWebScheme(const CString& strScheme)
{
    return _wcsicmp(strScheme, L"http") == 0 || _wcsicmp(strScheme, L"https") == 0;
}

bool crack(const CString& strUrl, CString& strScheme, CString& strHost)
{
    std::vector<wchar_t> scheme(strUrl.GetLength() + 1), host(strUrl.GetLength() + 1);
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme.data();
    parts.dwSchemeLength = static_cast<DWORD>(scheme.size());
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = static_cast<DWORD>(host.size());
    if (strUrl.IsEmpty() || !InternetCrackUrlW(strUrl, 0, 0, &parts))
    {
        return false;
    }
    strScheme = scheme.data();
    strHost = host.data();
    return true;
}

// A URL that a download may take: http or https with a host, and no blank or control
// character, which would go into the request line as it stands.
bool isDownloadUrl(const CString& strUrl, CString& strScheme, CString& strHost)
{
    return !holdsControlOrBlank(strUrl) && crack(strUrl, strScheme, strHost) && !strHost.IsEmpty() &&
           isWebScheme(strScheme);
}
} // namespace

CString UrlHost(const CString& strUrl)
{
    CString strScheme, strHost;
    return crack(strUrl, strScheme, strHost) ? strHost : CString();
}

bool IsUpdateServerUrl(const CString& strUrl, const std::vector<CString>& arrHosts)
{
    CString strScheme, strUrlHost;
    if (!isDownloadUrl(strUrl, strScheme, strUrlHost))
    {
        return false;
    }
    for (const CString& strHost : arrHosts)
    {
        if (_wcsicmp(strUrlHost, strHost) == 0)
        {
            return true;
        }
    }
    return false;
}

CString RedirectTarget(const CString& strBase, const CString& strLocation)
{
    // The next request is the combined URL; the Location is looked at as the server sent it
    // too, since combining may drop or keep what it holds.
    if (strLocation.IsEmpty() || holdsControlOrBlank(strLocation))
    {
        return CString();
    }
    // The text stays as the server wrote it (an IPv6 host keeps its brackets).
    const DWORD kFlags = ICU_NO_ENCODE;
    DWORD nLength = 0;
    InternetCombineUrlW(strBase, strLocation, nullptr, &nLength, kFlags);
    std::vector<wchar_t> buffer(nLength + 1);
    nLength = static_cast<DWORD>(buffer.size());
    if (!InternetCombineUrlW(strBase, strLocation, buffer.data(), &nLength, kFlags))
    {
        return CString();
    }
    CString strTarget(buffer.data());
    CString strScheme, strHost, strBaseScheme, strBaseHost;
    if (!isDownloadUrl(strTarget, strScheme, strHost))
    {
        return CString();
    }
    // Once on https, a download stays there, as Windows' own redirects keep it.
    if (crack(strBase, strBaseScheme, strBaseHost) && _wcsicmp(strBaseScheme, L"https") == 0 &&
        _wcsicmp(strScheme, L"https") != 0)
    {
        return CString();
    }
    return strTarget;
}

CString ArchiveNameFromUrl(const CString& strUrl)
{
    const std::wstring& str = strUrl.Str();
    size_t nEnd = str.find_first_of(L"?#");
    std::wstring strPath = str.substr(0, nEnd);
    size_t nSeparator = strPath.find_last_of(L"/\\:");
    std::wstring strName = nSeparator == std::wstring::npos ? strPath : strPath.substr(nSeparator + 1);
    if (strName.empty() || strName == L"." || strName == L"..")
    {
        return CString();
    }
    for (wchar_t ch : strName)
    {
        if (ch < L' ' || ch == 0x7F || wcschr(L"<>\"|*", ch) != nullptr)
        {
            return CString();
        }
    }
    return CString(strName);
}
