// CRNProbe, the probe module's instance.
#pragma once

#include "RNModInstanceIF.h"
#include "RNLockableObject.h"

// PLACEHOLDER: the probe module's instance is built here later. Until then this class
// only lets its library make and delete instances: CallMethod refuses with
// ERNUnsupportedException, and Stop and DestroyInstance have nothing to end.
class CRNProbe : public IRNModInstanceIF, public CRNLockableObject
{
public:
    CRNProbe();
    ~CRNProbe() override;

    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
};
