// CRNMDSock, the socket module's library: it starts and ends the socket library and makes CRNSock instances.
#pragma once

#include "RNModule.h"

// Registered as "RNMDSock". The first lookup of the library by name (when the define data
// names it) starts the system's socket library; the controller's termination ends it.
class CRNMDSock : public CRNModule
{
public:
    CRNMDSock();
    ~CRNMDSock() override;

    // Starts the socket library; its ERNCommunicationException passes unchanged and the
    // library stays uninitialised, so that the next lookup tries again.
    void onInitialize(CRNModuleParamCollection* pParams) override;
    // Ends the socket library when a start left it started; raises nothing.
    void onTerminate(CRNModuleParamCollection* pParams) override;
    IRNModInstanceIF* onNew() override;
    // A null interface is ignored.
    void onDelete(IRNModInstanceIF* pInstanceIF) override;
};
