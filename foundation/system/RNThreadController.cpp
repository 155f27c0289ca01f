// CRNThreadController: the flags under the lock, the two-sided release and the stop.
#include "RNThreadController.h"

#include "RNException.h"
#include "RNLog.h"
#include "RNSleep.h"
#include "RNThreadLock.h"

CRNThreadController::CRNThreadController()
    : m_pOwner(nullptr), m_pThreadFunction(nullptr), m_pData(nullptr), m_bRequestEnd(false),
      m_bOwnerAttached(true), m_bRunning(true), m_hThread(nullptr), m_nThreadId(0)
{
}

CRNThreadController::~CRNThreadController() {}

void CRNThreadController::Set(CRNThread* pOwner, RN_THREAD_FUNCTION pThreadFunction, void* pData)
{
    m_pOwner = pOwner;
    m_pThreadFunction = pThreadFunction;
    m_pData = pData;
}

void CRNThreadController::Start()
{
    void* hThread = nullptr;
    RN_ULONG nThreadId = 0;
    {
        CRNThreadLock lock(&m_syncObject);
        if (lock.Lock())
        {
            if (!createSuspended())
            {
                m_bRunning = false;
                throw new ERNStartThreadException(RN_MODULE_STD, __FILE__, __LINE__);
            }
            hThread = m_hThread;
            nThreadId = m_nThreadId;
        }
    }
    RNLogMessage(RN_MODULE_STD, __FILE__, __LINE__, 1, "CRNThreadController::Start() - %08x", nThreadId);
    resumeThread(hThread);
}

void CRNThreadController::Stop()
{
    SetRequestEnd(true);
    // Called on the thread itself, Stop only requests the end: the owner's side and the
    // handle belong to the owner, whose own Stop waits for the thread and releases both.
    if (IsCurrentThread())
    {
        return;
    }
    void* hThread = nullptr;
    {
        CRNThreadLock lock(&m_syncObject);
        if (lock.Lock())
        {
            // Taken out under the lock, so that the handle is released once.
            hThread = m_hThread;
            m_hThread = nullptr;
        }
    }
    // From here on the controller may be deleted by the thread.
    Release(false);
    if (hThread != nullptr)
    {
        joinThread(hThread);
    }
}

bool CRNThreadController::IsCurrentThread()
{
    CRNThreadLock lock(&m_syncObject);
    // Once the thread has released its side, a new thread may carry its old id.
    return lock.Lock() && m_bRunning && m_nThreadId != 0 && m_nThreadId == RNGetCurrentThreadId();
}

bool CRNThreadController::IsRunning()
{
    CRNThreadLock lock(&m_syncObject);
    return lock.Lock() && m_bRunning;
}

void CRNThreadController::SetRequestEnd(bool bValue)
{
    CRNThreadLock lock(&m_syncObject);
    if (lock.Lock())
    {
        m_bRequestEnd = bValue;
    }
}

bool CRNThreadController::IsRequestEnd()
{
    CRNThreadLock lock(&m_syncObject);
    return lock.Lock() && m_bRequestEnd;
}

void CRNThreadController::Release(bool bFromThread)
{
    bool bLast = false;
    {
        CRNThreadLock lock(&m_syncObject);
        if (lock.Lock())
        {
            if (bFromThread)
            {
                m_bRunning = false;
            }
            else
            {
                m_bOwnerAttached = false;
            }
            bLast = !m_bRunning && !m_bOwnerAttached;
        }
    }
    if (bLast)
    {
        delete this;
    }
}

void CRNThreadController::ExitThread()
{
    Release(true);
    exitCurrentThread();
}

void CRNThreadController::runThread()
{
    // An exception that escaped the thread function would end the whole process and
    // leave the controller unreleased; the thread ends quietly instead.
    try
    {
        m_pThreadFunction(m_pData);
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    ExitThread();
}
