// IRNCustomCallbackIF, a dispatcher that a client may hand to Initialize to take over delivery.
#pragma once

class CRNCallbackInfo;
class CRNModuleInstance;
class CRNTarget;

// The framework implements none; the controller never deletes it. Results are not used.
class IRNCustomCallbackIF
{
public:
    virtual ~IRNCustomCallbackIF() {}
    // A record taken out of the queue, owned by the dispatcher from now on (it deletes it).
    // Called on the dispatching thread, outside the controller lock.
    virtual int DispatchCallback(CRNCallbackInfo* pInfo) = 0;
    // The queued records of these keys are being purged and the keys blocked; called under
    // the controller lock, so it must not wait for a thread that needs that lock.
    virtual int LockCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam) = 0;
};
