// CRNMDExecFunc, the module library of the function-execution module: it makes CRNExecFunc instances.
#pragma once

#include "RNModule.h"

// Module id of the function-execution library and its instances, in their trace records and exceptions.
#define RN_MODULE_MDEXECFUNC "RNExecFunc"

// Registered as "RNMDExecFunc"; it reads no define data and keeps no state of its own.
class CRNMDExecFunc : public CRNModule
{
public:
    CRNMDExecFunc();
    ~CRNMDExecFunc() override;

    IRNModInstanceIF* onNew() override;
    // A null interface is ignored.
    void onDelete(IRNModInstanceIF* pInstanceIF) override;
};
