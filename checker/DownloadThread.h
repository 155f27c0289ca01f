// CDownloadThread: the thread that runs one download; its exit code is the download's result.
#pragma once

#include "WinThread.h"

class CDownloadFile;

class CDownloadThread : public CWinThread
{
public:
    CDownloadThread() = default;

    // Runs the mode and ends the thread at once; the result becomes the exit code.
    BOOL InitInstance() override;
    int ExitInstance() override;
    // The download, or -8 without a download object.
    int RunDownload();

    // 0 download, the only mode.
    int m_nMode = 0;
    // Owned by the code that started the thread.
    CDownloadFile* m_pDownloadFile = nullptr;
    // The window that becomes the thread's main window; none in the checker.
    CWnd* m_pOwnerWnd = nullptr;

private:
    int m_nResult = 0;
};
