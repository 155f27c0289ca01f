// CRNExecFunc, the function-execution module's instance: runs its sub-instances one after the other.
#pragma once

#include "RNModInstanceIF.h"
#include "RNThread.h"

class CRNModuleController;

// "ExecFunction" runs every sub-instance once, in list order, each with the call's
// parameters and its definition's method; the call's result value becomes that of the
// last sub-instance that completed. Without a listener the run is made inside the call
// and its first failure leaves it; with a listener the run is made on the instance's own
// thread, failures other than timeouts are posted as Exception callbacks and the next
// sub-instance runs, and the exception that ends a run is posted too. A sub-instance's
// timeout ends the run unless "onTimeout" (the sub-instance's constant, else this
// instance's, default true) is false.
class CRNExecFunc : public IRNModInstanceIF, public CRNThread
{
public:
    CRNExecFunc();
    // Does not end the thread: DestroyInstance has.
    ~CRNExecFunc() override;

    // Ends the thread (waits for it).
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // ERNNullObjectException for a null argument; "ExecFunction" (exactly) runs
    // ExecFunction, any other method raises ERNUnsupportedException.
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // Ends the thread (waits for it); posts nothing.
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    virtual void ExecFunction(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);

    // The run.
    void OnThread(void* pData) override;

private:
    void runSubInstances();
    // The constant's text read as a bool; the default when it is not defined.
    bool onTimeout(CRNModuleInstance* pInstance, bool bDefault);

    CRNModuleInstance* m_pInstance;
    CRNModuleParamCollection* m_pParams;
    CRNModuleController* m_pController;
};
