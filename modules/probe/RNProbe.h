// CRNProbe, the probe module's instance: one receive thread per child instance, reporting through callbacks.
#pragma once

#include "RNLockableObject.h"
#include "RNModInstanceIF.h"

#include <map>

class CRNProbeRecvThread;

// Does no I/O itself: Probe gives every direct child instance a CRNProbeRecvThread and
// returns at once; the threads post what they find through the module controller. The
// map owns the threads and is changed only under the object's lock, which the threads
// never take, so removeAllThread may wait for them while it holds it. The framework stops
// the children before it calls Stop or DestroyInstance, which is what ends the threads.
class CRNProbe : public IRNModInstanceIF, public CRNLockableObject
{
public:
    CRNProbe();
    // Does not end threads: Stop or DestroyInstance has removed them.
    ~CRNProbe() override;

    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // "Probe" (exactly) runs Probe; any other method raises ERNUnsupportedException.
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // Starts a thread per direct child and returns without waiting for any. A framework
    // exception for one child is posted as an Exception callback when the call has a
    // listener (the walk goes on), else it ends the call.
    virtual void Probe(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);

    // The number of threads in the map.
    int GetThreadCount();

protected:
    // The receive thread of one child; a test replaces it to make a start fail.
    virtual CRNProbeRecvThread* newRecvThread(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                              CRNModuleInstance* pChild);

private:
    // Under the lock: ends each thread (and waits for it), deletes it, empties the map.
    void removeAllThread();

    std::map<CRNModuleInstance*, CRNProbeRecvThread*> m_mapThread;
};
