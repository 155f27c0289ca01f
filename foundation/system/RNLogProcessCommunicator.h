// CRNLogProcessCommunicator, the trace channel: a process channel opened only by its trace name.
#pragma once

#include "RNProcessCommunicator.h"
#include "RNTypes.h"

class CRNLogProcessCommunicator : public CRNProcessCommunicator
{
public:
    // A plain Open always fails: the trace channel is opened through OpenLog.
    bool Open(const char* szName, bool bServer) override;
    // The channel name is the base name, followed by "_" and the suffix in naming mode 1.
    virtual bool OpenLog(RN_ULONG nNamingMode, const char* szBaseName, const char* szSuffix, bool bServer);
};
