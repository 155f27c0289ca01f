// CRNRebootPollingRecvThread, the worker that polls one sub-instance of a reboot-polling call until the device is back.
#pragma once

#include "RNSemaphore.h"
#include "RNThread.h"

class CRNModuleController;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNRebootPolling;

// Each try sets the sub-instance's "timeout" from the call's schedule and runs the
// sub-instance's method and then its receive method; a try that times out is followed at
// once by the next. The first try whose runs end and whose "condition" script holds ends
// the loop, and the thread reports ready to its module; the module's "maxTimeout" ends it
// with ERNTimeoutException (a negative one never does), and every framework exception is
// handed to the module. A thread with a wait instance gives that sibling up to
// "waitInstanceTimeout" ms to finish first and then reports only if it did not. The ready
// signal is released when the loop ends without an exception.
class CRNRebootPollingRecvThread : public CRNThread
{
public:
    CRNRebootPollingRecvThread(CRNRebootPolling* pRebootPolling, CRNModuleInstance* pMainInstance,
                               CRNModuleParamCollection* pParams, CRNModuleInstance* pChildInstance,
                               bool bWaitInstance);
    // Closes the ready signal; the owner has ended the thread.
    ~CRNRebootPollingRecvThread() override;

    void OnThread(void* pData) override;

    CRNSemaphore* GetReadySignal() { return &m_ready; }
    CRNModuleInstance* GetSubInstance() const { return m_pSubInstance; }
    // The try timeout for the elapsed time: the first pair whose threshold is negative or
    // above it, else 10000 ms; at most a non-negative maximum.
    static RN_LONG TryTimeout(const CRNRebootPolling& module, RN_LONG nElapsed);

private:
    // The tries; true when the device is back, false when the end was requested.
    bool poll();

    CRNRebootPolling* m_pRebootPolling;
    CRNModuleInstance* m_pSubInstance;
    CRNModuleParamCollection* m_pParams;
    CRNModuleController* m_pController;
    bool m_bWaitInstance;
    CRNSemaphore m_ready;
};
