// CRNCMApi::InitializeModuleLibraries: the program's built-in module libraries, registered in their fixed order.
#include "RNCMApi.h"

// Every library is required: a header that is not on the include path fails the build
// rather than leaving the programs without its library.
#include "RNMDExecFunc.h"
#include "RNMDProbe.h"
#include "RNMDRebootPolling.h"
#include "RNMDRNPC.h"
#include "RNMDSNMP.h"
#include "RNMDSLP.h"
#include "RNMDSock.h"

void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)
{
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDExecFunc", CRNMDExecFunc);
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDProbe", CRNMDProbe);
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDRebootPolling", CRNMDRebootPolling);
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDRNPC", CRNMDRNPC);
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDSNMP", CRNMDSNMP);
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDSLP", CRNMDSLP);
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDSock", CRNMDSock);
}
