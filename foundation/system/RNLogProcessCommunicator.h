// CRNLogProcessCommunicator, the trace channel: a process channel opened only by its trace name.
#pragma once

#include "RNProcessCommunicator.h"
#include "RNTypes.h"

// How the trace channel's name is made of its base name and suffix.
enum : RN_ULONG
{
    RN_LOG_NAMING_BASE = 0,        // the base name alone (so is every other mode)
    RN_LOG_NAMING_BASE_SUFFIX = 1, // base name, "_", suffix
};

class CRNLogProcessCommunicator : public CRNProcessCommunicator
{
public:
    // A plain Open always fails: the trace channel is opened through OpenLog.
    bool Open(const char* szName, bool bServer) override;
    // The channel name is the base name, followed by "_" and the suffix in naming mode
    // RN_LOG_NAMING_BASE_SUFFIX.
    virtual bool OpenLog(RN_ULONG nNamingMode, const char* szBaseName, const char* szSuffix, bool bServer);
};
