// CWinThread: a thread object, run either by a thread function or by its own
// InitInstance / Run / ExitInstance, and AfxBeginThread, which starts a thread function.
#pragma once

#include <windows.h>

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread
{
public:
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    virtual ~CWinThread();

    // Work of a thread made without a thread function: TRUE goes on to Run, FALSE ends the
    // thread at once with ExitInstance's code.
    virtual BOOL InitInstance();
    // Pumps the thread's messages until WM_QUIT; returns ExitInstance's code.
    virtual int Run();
    // The thread's exit code.
    virtual int ExitInstance();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread (suspended when dwCreateFlags holds CREATE_SUSPENDED).
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
    DWORD ResumeThread();
    BOOL SetThreadPriority(int nPriority);

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    // When set, the object deletes itself as the thread ends.
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;

protected:
    // A thread object whose own InitInstance does the work.
    CWinThread();

private:
    static unsigned __stdcall threadStart(void* pThis);

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pParam = nullptr;
    int m_nExitCode = 0;
};

// Dispatches the calling thread's messages until WM_QUIT; its wParam, or -1 on an error.
int AfxRunMessageLoop();

// Starts pfnThreadProc(pParam) on a new thread; null when the thread cannot start.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES pSecurity = nullptr);
