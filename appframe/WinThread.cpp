// CWinThread: a thread object, run either by a thread function or by its own
// InitInstance / Run / ExitInstance, and AfxBeginThread, which starts a thread function.
#include "WinThread.h"

#include <process.h>

// Runs a thread under a C++ object that by default deletes itself when the thread ends.
// AfxBeginThread or a direct CreateThread starts it, and threadStart, on the new thread, calls
// either the thread function or InitInstance followed by Run or ExitInstance. Other threads can
// rely on the pointer after the resume only if m_bAutoDelete was cleared before it.
CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pParam(pParam)
{
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int AfxRunMessageLoop()
{
    MSG msg;
    BOOL bResult;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop and are told apart
    // below.
    while ((bResult = GetMessageW(&msg, nullptr, 0, 0)) != 0 && bResult != -1)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return bResult == 0 ? static_cast<int>(msg.wParam) : -1;
}

int CWinThread::Run()
{
    m_nExitCode = AfxRunMessageLoop();
    return ExitInstance();
}

int CWinThread::ExitInstance()
{
    return m_nExitCode;
}

CWinThread::~CWinThread()
{
    // Closing the handle does not stop the thread, so threadStart can delete the object while
    // still running on it.
    if (m_hThread != nullptr)
    {
        CloseHandle(m_hThread);
    }
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize)
{
    unsigned nId = 0;
    // Always created suspended, so that m_hThread is set before the thread can run and
    // delete the object.
    uintptr_t h = _beginthreadex(nullptr, nStackSize, threadStart, this, CREATE_SUSPENDED, &nId);
    if (h == 0)
    {
        return FALSE;
    }
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = nId;
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0)
    {
        ::ResumeThread(m_hThread);
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    return ::ResumeThread(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    return ::SetThreadPriority(m_hThread, nPriority);
}

unsigned __stdcall CWinThread::threadStart(void* pThis)
{
    CWinThread* pThread = static_cast<CWinThread*>(pThis);
    UINT nCode;
    if (pThread->m_pfnThreadProc != nullptr)
    {
        nCode = pThread->m_pfnThreadProc(pThread->m_pParam);
    }
    else
    {
        nCode = static_cast<UINT>(pThread->InitInstance() ? pThread->Run() : pThread->ExitInstance());
    }
    // The exit code is already in a local, because pThread must not be read after the delete.
    if (pThread->m_bAutoDelete)
    {
        delete pThread;
    }
    return nCode;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES)
{
    CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
    // Held suspended whatever the caller asked, so that the priority is set before the thread can
    // run and delete the object.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize))
    {
        delete pThread;
        return nullptr;
    }
    pThread->SetThreadPriority(nPriority);
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0)
    {
        pThread->ResumeThread();
    }
    return pThread;
}
