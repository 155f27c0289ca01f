// CRNThread, the base class of every worker thread.
#pragma once

#include "RNThreadController.h"

#include <atomic>

// Derived classes override OnThread and loop until IsRequestEnd answers true. The owner
// stops a started thread with SetRequestEnd(true) and End before destroying the object,
// also after the thread ended itself; the destructor neither stops the thread nor
// releases its controller.
class CRNThread
{
public:
    CRNThread();
    virtual ~CRNThread();

    // Starts pThreadFunction(pData) on a new thread; does nothing while a thread runs.
    virtual void Start(RN_THREAD_FUNCTION pThreadFunction, void* pData);
    // Starts a thread that runs OnThread(pData).
    virtual void StartDefault(void* pData);
    virtual bool IsRunning();
    // Sets or withdraws the end request of the running thread; nothing without one.
    virtual void SetRequestEnd(bool bValue);
    // The end request; true when no thread was started or after End.
    virtual bool IsRequestEnd();
    // Requests the end and waits without a time limit until the thread has finished, then
    // lets the controller go. Called on the thread itself it only requests the end and
    // returns at once: the controller stays with the owner, whose End reaps it.
    virtual void End();
    virtual void OnThread(void* pData);
    virtual CRNThreadController* CreateController();

    CRNThread(const CRNThread&) = delete;
    CRNThread& operator=(const CRNThread&) = delete;

protected:
    // The thread function of StartDefault; pData is the CRNThread.
    static void threadFunc(void* pData);

private:
    // Written by the owner only; atomic so that the thread, or any other, may read it
    // while the owner starts or ends.
    std::atomic<CRNThreadController*> m_pController;
    void* m_pUserData;
};
