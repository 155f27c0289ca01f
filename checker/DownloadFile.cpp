// CDownloadFile: fetches one URL into one file through WinINet.
#include "DownloadFile.h"

#include "CommonHelpers.h"
#include "DownloadUrl.h"
#include "HostName.h"

#include <wininet.h>

#include <new>
#include <vector>

namespace
{
// The smallest read of the body: the first chunk that a slow server offers may be tiny.
const DWORD kMinimumChunk = 8192;

// Redirects followed for one download; the answer after that many is taken as it is (a
// redirect is no success).
const int kMaxRedirects = 10;

// A failure of one step, with whether the system's last error, kept from the failed call,
// may still turn it into a time-out (file and memory failures are not looked at that way).
struct StepFailure
{
    int nCode;
    bool bCheckTimeout;
    DWORD nLastError;
};

// The Location of a redirect that hRequest answered; empty for any other answer.
CString redirectLocation(HINTERNET hRequest)
{
    DWORD nStatus = 0;
    DWORD nSize = sizeof(nStatus);
    if (!HttpQueryInfoW(hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &nStatus, &nSize, nullptr) ||
        (nStatus != 301 && nStatus != 302 && nStatus != 303 && nStatus != 307 && nStatus != 308))
    {
        return CString();
    }
    nSize = 0;
    HttpQueryInfoW(hRequest, HTTP_QUERY_LOCATION, nullptr, &nSize, nullptr);
    std::vector<wchar_t> buffer(nSize / sizeof(wchar_t) + 1);
    nSize = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(hRequest, HTTP_QUERY_LOCATION, buffer.data(), &nSize, nullptr))
    {
        return CString();
    }
    return CString(buffer.data());
}

// Opens strUrl into hRequest. Its redirects are followed here, not by WinINet, so that the
// host of each target is checked before anything connects there: a host that names none
// would reach this computer under other systems, so nothing is sent to it, as Windows
// itself sends nothing there. A redirect that is not followed stays the answer.
StepFailure openRequest(HINTERNET hSession, CString strUrl, HINTERNET& hRequest)
{
    for (int nRedirects = 0;; nRedirects++)
    {
        if (NamesNoHost(UrlHost(strUrl)))
        {
            return {DOWNLOAD_REQUEST_FAILED, false, 0};
        }
        hRequest = InternetOpenUrlW(hSession, strUrl, nullptr, 0,
                                    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                        INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT,
                                    0);
        if (hRequest == nullptr)
        {
            return {DOWNLOAD_REQUEST_FAILED, true, GetLastError()};
        }
        const CString strTarget =
            nRedirects < kMaxRedirects ? RedirectTarget(strUrl, redirectLocation(hRequest)) : CString();
        if (strTarget.IsEmpty())
        {
            return {DOWNLOAD_OK, false, 0};
        }
        InternetCloseHandle(hRequest);
        hRequest = nullptr;
        strUrl = strTarget;
    }
}
} // namespace

CDownloadFile::CDownloadFile(const CString& strUrl, const CString& strFolder, const CString& strFileName,
                             const CString& strAgent)
    : m_strUrl(strUrl), m_strFolder(strFolder), m_strFileName(strFileName), m_strAgent(strAgent)
{
}

CDownloadFile::~CDownloadFile()
{
    closeHandles();
}

void CDownloadFile::closeHandles()
{
    if (m_hRequest != nullptr)
    {
        InternetCloseHandle(m_hRequest);
        m_hRequest = nullptr;
    }
    if (m_hSession != nullptr)
    {
        InternetCloseHandle(m_hSession);
        m_hSession = nullptr;
    }
}

int CDownloadFile::MapFailure(int nCode, unsigned long nLastError)
{
    return nLastError == ERROR_INTERNET_TIMEOUT ? DOWNLOAD_SERVER_ERROR : nCode;
}

int CDownloadFile::MapHttpStatus(unsigned long nStatus)
{
    if (nStatus >= 200 && nStatus <= 299)
    {
        return DOWNLOAD_OK;
    }
    if (nStatus == 404)
    {
        return DOWNLOAD_NOT_FOUND;
    }
    return nStatus < 500 ? DOWNLOAD_REQUEST_FAILED : DOWNLOAD_SERVER_ERROR;
}

int CDownloadFile::Download(bool bReuse)
{
    HINTERNET hSession = nullptr;
    HINTERNET hRequest = nullptr;
    DWORD nAvailable = 0;
    // A request read to its end has nothing more to give: only one that still has data is taken.
    if (bReuse && HoldsHandles() && InternetQueryDataAvailable(m_hRequest, &nAvailable, 0, 0) && nAvailable > 0)
    {
        hSession = m_hSession;
        hRequest = m_hRequest;
        m_hSession = nullptr;
        m_hRequest = nullptr;
    }
    else
    {
        closeHandles();
        hSession = InternetOpenW(m_strAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    }

    StepFailure failure = {DOWNLOAD_OK, false, 0};
    auto fail = [&](int nCode, bool bCheckTimeout) { failure = {nCode, bCheckTimeout, GetLastError()}; };
    if (hSession == nullptr)
    {
        fail(DOWNLOAD_OTHER_ERROR, true);
    }
    else if (hRequest == nullptr)
    {
        failure = openRequest(hSession, m_strUrl, hRequest);
    }
    if (failure.nCode == DOWNLOAD_OK)
    {
        DWORD nType = 0;
        DWORD nSize = sizeof(nType);
        if (!InternetQueryOptionW(hRequest, INTERNET_OPTION_HANDLE_TYPE, &nType, &nSize))
        {
            fail(DOWNLOAD_OTHER_ERROR, true);
        }
        else if (nType == INTERNET_HANDLE_TYPE_HTTP_REQUEST || nType == INTERNET_HANDLE_TYPE_CONNECT_HTTP)
        {
            DWORD nStatus = 0;
            nSize = sizeof(nStatus);
            if (!HttpQueryInfoW(hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &nStatus, &nSize, nullptr))
            {
                fail(DOWNLOAD_OTHER_ERROR, true);
            }
            else if (MapHttpStatus(nStatus) != DOWNLOAD_OK)
            {
                fail(MapHttpStatus(nStatus), true);
            }
        }
        else if (nType != INTERNET_HANDLE_TYPE_FTP_FILE)
        {
            fail(DOWNLOAD_OTHER_ERROR, true);
        }
        if (failure.nCode == DOWNLOAD_OK && m_nExpectedSize == 0 && nType != INTERNET_HANDLE_TYPE_FTP_FILE)
        {
            DWORD nLength = 0;
            nSize = sizeof(nLength);
            if (HttpQueryInfoW(hRequest, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &nLength, &nSize,
                               nullptr))
            {
                m_nExpectedSize = nLength;
            }
        }
    }
    if (failure.nCode == DOWNLOAD_OK)
    {
        int nSaved = SaveResponse(hRequest);
        if (nSaved != DOWNLOAD_OK)
        {
            // A failed read of the body may be a time-out; file and memory failures are not.
            fail(nSaved, nSaved == DOWNLOAD_REQUEST_FAILED);
        }
    }
    if (failure.nCode == DOWNLOAD_OK)
    {
        m_hSession = hSession;
        m_hRequest = hRequest;
        return DOWNLOAD_OK;
    }

    int nCode = failure.bCheckTimeout ? MapFailure(failure.nCode, failure.nLastError) : failure.nCode;
    if (hRequest != nullptr)
    {
        InternetCloseHandle(hRequest);
    }
    if (hSession != nullptr)
    {
        InternetCloseHandle(hSession);
    }
    CString strPath = GetFilePath();
    if (IsFileExist(strPath.Str()))
    {
        DeleteFileW(strPath);
    }
    return nCode;
}

int CDownloadFile::SaveResponse(void* hRequest)
{
    DWORD nChunk = 0;
    if (!InternetQueryDataAvailable(hRequest, &nChunk, 0, 0))
    {
        return DOWNLOAD_OTHER_ERROR;
    }
    if (nChunk < kMinimumChunk)
    {
        nChunk = kMinimumChunk;
    }
    std::vector<char> buffer;
    try
    {
        buffer.resize(nChunk);
    }
    catch (const std::bad_alloc&)
    {
        return DOWNLOAD_OTHER_ERROR;
    }
    if (!CreateDirectoryTree(m_strFolder.Str()))
    {
        return DOWNLOAD_OTHER_ERROR;
    }
    HANDLE hFile =
        CreateFileW(GetFilePath(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return DOWNLOAD_OTHER_ERROR;
    }
    int nResult = DOWNLOAD_OK;
    unsigned long long nTotal = 0;
    for (;;)
    {
        DWORD nRead = 0;
        if (!InternetReadFile(hRequest, buffer.data(), nChunk, &nRead))
        {
            nResult = DOWNLOAD_REQUEST_FAILED;
            break;
        }
        if (nRead == 0)
        {
            break;
        }
        DWORD nWritten = 0;
        if (!WriteFile(hFile, buffer.data(), nRead, &nWritten, nullptr) || nWritten != nRead)
        {
            nResult = DOWNLOAD_OTHER_ERROR;
            break;
        }
        nTotal += nRead;
    }
    // A body that ends before the length the server announced was cut off.
    if (nResult == DOWNLOAD_OK && m_nExpectedSize != 0 && nTotal != m_nExpectedSize)
    {
        nResult = DOWNLOAD_REQUEST_FAILED;
    }
    CloseHandle(hFile);
    return nResult;
}
