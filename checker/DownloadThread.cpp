// CDownloadThread: the thread that runs one download; its exit code is the download's result.
#include "DownloadThread.h"

#include "DownloadFile.h"

BOOL CDownloadThread::InitInstance()
{
    m_pMainWnd = m_pOwnerWnd;
    m_nResult = m_nMode == 0 ? RunDownload() : DOWNLOAD_OTHER_ERROR;
    return FALSE;
}

int CDownloadThread::ExitInstance()
{
    return m_nResult;
}

int CDownloadThread::RunDownload()
{
    if (m_pDownloadFile == nullptr)
    {
        return DOWNLOAD_OTHER_ERROR;
    }
    return m_pDownloadFile->Download(m_pDownloadFile->HoldsHandles());
}
