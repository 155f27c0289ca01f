// CRNProbeRecvThread, the thread that drives one child instance of a probe: sends on a schedule, receives until stopped.
#pragma once

#include "RNString.h"
#include "RNThread.h"

class CRNModuleController;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNTarget;
class ERNException;

// The child runs its send method at the start and then "Probe_RetryCount" more times, at
// least "Probe_RetryInterval" ms apart, and its receive method in between and afterwards
// (each wait at most "Probe_Interval" ms), until a run raises ERNStopFunctionException or
// another failure. Every reply that the child accepts and that the "condition" script
// counts is merged into the call's target list and posted as a probe callback, both under
// the list's lock. The child writes each reply into a new property tree of the thread's own
// target, which never leaves the thread: the callback carries the list's target, or a copy
// made only when it is handed over.
// The loop does not look at the end request; it ends when the framework stops the child.
class CRNProbeRecvThread : public CRNThread
{
public:
    // pParams is the probe call's collection, pProbeInstance the probe's own instance (its
    // constants are looked up under its name; null: the collection's instance).
    CRNProbeRecvThread(CRNModuleParamCollection* pParams, CRNModuleInstance* pChildInstance,
                       CRNModuleInstance* pProbeInstance = nullptr);
    // Releases the thread's own target when it still holds one.
    ~CRNProbeRecvThread() override;

    void OnThread(void* pData) override;

    CRNModuleInstance* GetChildInstance() const { return m_pChildInstance; }

protected:
    // The pause after a receive step that timed out.
    virtual void pause(RN_LONG nMilliseconds);

private:
    // The schedule's settings: define constants of the probe instance.
    struct Settings
    {
        RN_LONG nRetryCount;
        RN_LONG nRetryInterval;
        RN_LONG nInterval;
    };

    Settings readSettings();
    RN_LONG probeConst(const char* szName, bool bCommonOnly, RN_LONG nDefault);
    // One run of the send method; its failures are reported and never end the loop.
    void sendStep(const CRNString& strMethod);
    // One receive run and its reply; false when the loop is to end.
    bool recvStep(const CRNString& strMethod, const CRNString& strCondition);
    void handleReply();
    // Hands a new target over with a probe callback; true when the record was queued.
    bool postNewTarget(CRNTarget* pTarget);
    // An Exception callback when the call has a listener; else the exception is destroyed.
    void report(ERNException* pException, CRNTarget* pTarget);

    CRNModuleInstance* m_pChildInstance;
    CRNModuleParamCollection* m_pParams;
    CRNModuleInstance* m_pProbeInstance;
    CRNModuleController* m_pController;
    CRNTarget* m_pTarget;
};
