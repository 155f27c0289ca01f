// CFirmWareUpdateCoreApp, update-server downloads: database URLs, the language query, and
// the download thread with the main thread's message-pumping wait.
#include "FirmWareUpdateCoreApp.h"

#include "DownloadFile.h"
#include "DownloadThread.h"
#include "DownloadUrl.h"
#include "LanguageCode.h"

#include <new>

#ifndef RN_UPDATE_BASE_URL
// Works out where a printer database is to be fetched from and downloads it on a second thread
// while the calling thread goes on dispatching window messages. DownloadDatabase takes its URL
// from DatabaseUrl, which weighs the registry settings against the built-in base, and passes the
// download object to RunDownloadThread, where the thread's exit code becomes the result.
// UpdateHosts draws on the same settings. m_strDatabasePath is filled in before the thread starts
// and replaced by the path the download object reports once it succeeds.
#define RN_UPDATE_BASE_URL L"http://update.korva.example/dsc/du"
#endif

namespace
{
// How long the main thread waits for the download thread between looks at its messages.
const DWORD kPumpIntervalMs = 100;
} // namespace

void CFirmWareUpdateCoreApp::readServerSettings(CString& strUrlSetting, CString& strLocalP, CString& strLocalS)
{
    ReadRegistryString(HKEY_CURRENT_USER, kSettingsKey, L"URL", strUrlSetting);
    ReadRegistryString(HKEY_CURRENT_USER, kSettingsKey, L"LocalP", strLocalP);
    ReadRegistryString(HKEY_CURRENT_USER, kSettingsKey, L"LocalS", strLocalS);
}

CString CFirmWareUpdateCoreApp::DatabaseUrl(LPCWSTR pszQueryFormat)
{
    CString strUrlSetting, strLocalP, strLocalS;
    readServerSettings(strUrlSetting, strLocalP, strLocalS);
    CString strBase = strUrlSetting.IsEmpty() ? CString(RN_UPDATE_BASE_URL) : strUrlSetting;
    CString strQueryFormat = pszQueryFormat;
    CString strFullUrl;
    // A local setting stands for the whole URL, with no language query appended, and counts only
    // while the URL setting is empty. With LocalP set and URL empty, a format containing "CTI=64"
    // returns LocalP as it is.
    if (!strLocalP.IsEmpty() && strUrlSetting.IsEmpty() && strQueryFormat.Find(L"CTI=64") >= 0)
    {
        strFullUrl = strLocalP;
    }
    if (!strLocalS.IsEmpty() && strUrlSetting.IsEmpty() && strQueryFormat.Find(L"CTI=63") >= 0)
    {
        strFullUrl = strLocalS;
    }
    if (strFullUrl.IsEmpty())
    {
        strFullUrl = strBase + FormatLanguageQuery(pszQueryFormat);
    }
    return strFullUrl;
}

std::vector<CString> CFirmWareUpdateCoreApp::UpdateHosts()
{
    CString strUrlSetting, strLocalP, strLocalS;
    readServerSettings(strUrlSetting, strLocalP, strLocalS);
    std::vector<CString> arrHosts;
    for (const CString& strUrl :
         {strUrlSetting.IsEmpty() ? CString(RN_UPDATE_BASE_URL) : strUrlSetting, strLocalP, strLocalS})
    {
        // A text that gives no host is skipped, so unset local settings add nothing; equal hosts
        // are not merged.
        CString strHost = UrlHost(strUrl);
        if (!strHost.IsEmpty())
        {
            arrHosts.push_back(strHost);
        }
    }
    return arrHosts;
}

// pDownload is an output that the caller keeps on failure too, since nothing here deletes it. It
// is null when the allocation failed.
int CFirmWareUpdateCoreApp::DownloadDatabase(CDownloadFile*& pDownload, const CString& strWorkFolder,
                                             LPCWSTR pszQueryFormat)
{
    int nResult = CHECKER_FAILURE;
    CString strFullUrl = DatabaseUrl(pszQueryFormat);
    m_strDatabasePath = JoinPath(strWorkFolder, m_strDatabaseFileName);
    pDownload = CreateDownloadFile(strFullUrl, m_strDatabaseFileName);
    if (pDownload != nullptr)
    {
        nResult = RunDownloadThread(pDownload, m_strDatabasePath);
        if (nResult == 0)
        {
            return 0;
        }
    }
    m_nErrorLog = ERRORLOG_DB_DOWNLOAD;
    return nResult;
}

CString CFirmWareUpdateCoreApp::FormatLanguageQuery(LPCWSTR pszQueryFormat)
{
    CString strCode = m_strLanguageCode;
    if (strCode.IsEmpty())
    {
        LCID nLocale = GetUserDefaultLCID();
        strCode = LangIdToCode(nLocale);
        if (strCode.IsEmpty())
        {
            // The full id goes first so that a regional row can win: 1033 gives E2. Without such a
            // row the low ten bits give the primary language: 3079 has no row, 3079 & 0x3FF is 7,
            // and that gives DE.
            strCode = LangIdToCode(nLocale & 0x3FF);
        }
    }
    CString strQuery = pszQueryFormat;
    int nAt = strQuery.Find(L"%s");
    if (nAt < 0)
    {
        return strQuery;
    }
    // Cutting the text at the marker, not formatting it, leaves other percent signs in the query
    // intact; the 2 skips "%s" itself.
    return strQuery.Left(nAt) + PercentEncode(strCode) + strQuery.Mid(nAt + 2);
}

CDownloadFile* CFirmWareUpdateCoreApp::CreateDownloadFile(const CString& strUrl, const CString& strFileName)
{
    return new (std::nothrow) CDownloadFile(strUrl, m_strWorkFolder, strFileName, L"");
}

int CFirmWareUpdateCoreApp::RunDownloadThread(CDownloadFile* pDownload, CString& strFilePath)
{
    int nResult = CHECKER_FAILURE;
    if (pDownload == nullptr)
    {
        return nResult;
    }
    CDownloadThread* pThread = new (std::nothrow) CDownloadThread;
    if (pThread == nullptr)
    {
        return nResult;
    }
    // The object has to survive the end of its thread, because the wait and the exit code below
    // both use its handle.
    pThread->m_bAutoDelete = FALSE;
    pThread->m_nMode = 0;
    pThread->m_pDownloadFile = pDownload;
    pThread->m_pOwnerWnd = m_pMainWnd;
    // Created suspended so that the priority is in place before the thread runs.
    if (!pThread->CreateThread(CREATE_SUSPENDED))
    {
        delete pThread;
        return nResult;
    }
    pThread->SetThreadPriority(THREAD_PRIORITY_NORMAL);
    pThread->ResumeThread();
    for (;;)
    {
        // WAIT_OBJECT_0 means the thread has ended, one more means messages are waiting. Handlers
        // dispatched here run before this method returns.
        DWORD nWait = MsgWaitForMultipleObjects(1, &pThread->m_hThread, FALSE, kPumpIntervalMs, QS_ALLINPUT);
        if (nWait == WAIT_OBJECT_0)
        {
            break;
        }
        if (nWait == WAIT_OBJECT_0 + 1)
        {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        else if (nWait != WAIT_TIMEOUT)
        {
            // The wait itself failed: the thread object must outlive its thread.
            WaitForSingleObject(pThread->m_hThread, INFINITE);
            break;
        }
    }
    DWORD nExitCode = static_cast<DWORD>(CHECKER_FAILURE);
    if (GetExitCodeThread(pThread->m_hThread, &nExitCode))
    {
        nResult = static_cast<int>(nExitCode);
    }
    if (nResult == 0)
    {
        // On a failed download the caller's path stays as it was passed in.
        strFilePath = pDownload->GetFilePath();
    }
    delete pThread;
    return nResult;
}
