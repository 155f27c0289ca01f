// CRNFuzzFramework, the module framework with the shipped define data for the fuzz targets, every socket writing to loopback.
#pragma once

#include "RNCMApi.h"
#include "RNSocket.h"

class CRNModule;
class CRNModuleInstance;
class CRNTarget;

// The built-in module libraries, with the socket module's instances answered by the fuzz
// feed (CRNFuzzSock) and any library a target replaces before Initialize.
void RNFuzzReplaceModule(const char* szName, CRNModule* (*pfnCreate)());

// The child instance of that short name, or null.
CRNModuleInstance* RNFuzzChild(CRNModuleInstance* pParent, const char* szName);

// Loads the define data of data/define as the programs do, with the ports and the broadcast
// and group addresses moved to a socket of its own on loopback, so that what the instances
// write goes nowhere else.
class CRNFuzzFramework
{
public:
    CRNFuzzFramework();
    ~CRNFuzzFramework();

    CRNModuleController* Controller() { return api.GetModuleController(); }
    CRNTarget* NewTarget() { return api.CreateTarget(); }

    CRNCMApi api;
    CRNSocket sink;

    CRNFuzzFramework(const CRNFuzzFramework&) = delete;
    CRNFuzzFramework& operator=(const CRNFuzzFramework&) = delete;

private:
    int bindSink();
};
