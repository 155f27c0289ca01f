// CRNThreadController's system part on Windows: a C-runtime thread started suspended.
#include "RNThreadController.h"

#include <process.h>
#include <windows.h>

// Each controller thread is created suspended, so its handle and id are stored before runThread
// can read them. It normally ends inside runThread, in exitCurrentThread, and its handle stays
// open until the owner's joinThread has waited for it.
struct RNThreadControllerEntry
{
    // RNThreadControllerProc: the entry of every controller thread.
    static unsigned __stdcall proc(void* pController)
    {
        static_cast<CRNThreadController*>(pController)->runThread();
        return 0;
    }
};

bool CRNThreadController::createSuspended()
{
    unsigned nThreadId = 0;
    uintptr_t hThread =
        _beginthreadex(nullptr, 0, &RNThreadControllerEntry::proc, this, CREATE_SUSPENDED, &nThreadId);
    if (hThread == 0)
    {
        return false;
    }
    m_hThread = reinterpret_cast<void*>(hThread);
    m_nThreadId = nThreadId;
    return true;
}

void CRNThreadController::resumeThread(void* hThread)
{
    ResumeThread(static_cast<HANDLE>(hThread));
}

void CRNThreadController::joinThread(void* hThread)
{
    WaitForSingleObject(static_cast<HANDLE>(hThread), INFINITE);
    CloseHandle(static_cast<HANDLE>(hThread));
}

void CRNThreadController::exitCurrentThread()
{
    // Unlike _endthread, _endthreadex does not close the thread's handle, so joinThread can still
    // wait on it.
    _endthreadex(0);
}
