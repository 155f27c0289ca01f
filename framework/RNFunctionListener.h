// IRNFunctionListener, the client's receiver of the callbacks of a function run.
#pragma once

class CRNCMApi;
class CRNCallbackInfo;
class CRNModuleInstance;
class CRNTarget;

// Called only on the client's dispatching thread, outside the controller lock. Every
// operation does nothing unless a derived class replaces it. The record belongs to the
// dispatcher: a listener neither keeps nor deletes it.
class IRNFunctionListener
{
public:
    virtual ~IRNFunctionListener() {}
    virtual void OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) {}
    virtual void OnDone(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) {}
    virtual void OnStop(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) {}
    virtual void OnTimeout(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo)
    {
    }
    virtual void OnException(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                             CRNCallbackInfo* pInfo)
    {
    }
};
