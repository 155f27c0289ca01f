// CRNMDProbe, the module library of the probe module: it makes CRNProbe instances.
#pragma once

#include "RNModule.h"

// Module id of the probe library and its instances, in their trace records and exceptions.
#define RN_MODULE_MDPROBE "RNMDProbe"

// Registered as "RNMDProbe"; it reads no define data and keeps no state of its own.
class CRNMDProbe : public CRNModule
{
public:
    CRNMDProbe();
    ~CRNMDProbe() override;

    IRNModInstanceIF* onNew() override;
    // A null interface is ignored.
    void onDelete(IRNModInstanceIF* pInstanceIF) override;
};
