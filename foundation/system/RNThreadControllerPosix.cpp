// CRNThreadController's system part natively: a pthread held at a start gate until the
// controller has recorded its id, as a Win32 thread created suspended.
#include "RNThreadController.h"

#include "RNSleep.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>

namespace
{
// The handle of a native controller thread.
struct RNPosixThread
{
    CRNThreadController* pController;
    pthread_t thread;
    std::mutex mutex;
    std::condition_variable changed;
    RN_ULONG nThreadId = 0;
    bool bIdKnown = false;
    bool bResumed = false;
};
} // namespace

struct RNThreadControllerEntry
{
    // RNThreadControllerProc: publishes the thread's id, waits to be resumed, then runs.
    static void* proc(void* pHandle)
    {
        RNPosixThread* pThread = static_cast<RNPosixThread*>(pHandle);
        CRNThreadController* pController = pThread->pController;
        {
            std::unique_lock<std::mutex> lock(pThread->mutex);
            pThread->nThreadId = RNGetCurrentThreadId();
            pThread->bIdKnown = true;
            pThread->changed.notify_all();
            pThread->changed.wait(lock, [pThread] { return pThread->bResumed; });
        }
        // The handle belongs to the controller's owner from here on.
        pController->runThread();
        return nullptr;
    }
};

bool CRNThreadController::createSuspended()
{
    RNPosixThread* pThread = new (std::nothrow) RNPosixThread;
    if (pThread == nullptr)
    {
        return false;
    }
    pThread->pController = this;
    if (pthread_create(&pThread->thread, nullptr, &RNThreadControllerEntry::proc, pThread) != 0)
    {
        delete pThread;
        return false;
    }
    std::unique_lock<std::mutex> lock(pThread->mutex);
    pThread->changed.wait(lock, [pThread] { return pThread->bIdKnown; });
    m_hThread = pThread;
    m_nThreadId = pThread->nThreadId;
    return true;
}

void CRNThreadController::resumeThread(void* hThread)
{
    RNPosixThread* pThread = static_cast<RNPosixThread*>(hThread);
    std::lock_guard<std::mutex> lock(pThread->mutex);
    pThread->bResumed = true;
    pThread->changed.notify_all();
}

void CRNThreadController::joinThread(void* hThread)
{
    RNPosixThread* pThread = static_cast<RNPosixThread*>(hThread);
    pthread_join(pThread->thread, nullptr);
    delete pThread;
}

void CRNThreadController::exitCurrentThread()
{
    pthread_exit(nullptr);
}
