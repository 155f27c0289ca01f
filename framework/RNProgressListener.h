// IRNProgressListener, the client's receiver of the progress callbacks of a function run.
#pragma once

class CRNCMApi;
class CRNCallbackInfo;
class CRNModuleInstance;
class CRNTarget;

// Called on the dispatching thread for progress records, whose event code and progress
// value the record holds; does nothing unless replaced.
class IRNProgressListener
{
public:
    virtual ~IRNProgressListener() {}
    virtual void OnProgress(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                            CRNCallbackInfo* pInfo)
    {
    }
};
