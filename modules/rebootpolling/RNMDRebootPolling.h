// CRNMDRebootPolling, the module library of the reboot-polling module: it makes CRNRebootPolling instances.
#pragma once

#include "RNModule.h"

// Module id of the reboot-polling library and its instances, in their trace records and exceptions.
#define RN_MODULE_MDREBOOTPOLLING "RNMDRebootPolling"

// Registered as "RNMDRebootPolling"; it reads no define data and keeps no state of its own.
class CRNMDRebootPolling : public CRNModule
{
public:
    CRNMDRebootPolling();
    ~CRNMDRebootPolling() override;

    IRNModInstanceIF* onNew() override;
    // A null interface is ignored.
    void onDelete(IRNModInstanceIF* pInstanceIF) override;
};
