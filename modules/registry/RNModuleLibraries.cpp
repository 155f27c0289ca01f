// CRNCMApi::InitializeModuleLibraries: the program's built-in module libraries, registered in their fixed order.
#include "RNCMApi.h"

// A library joins as soon as its module folder is built, which puts its header on the
// include path (see CMakeLists.txt); until then it is simply not registered.
#if __has_include("RNMDExecFunc.h")
#include "RNMDExecFunc.h"
#define RN_WITH_MD_EXECFUNC
#endif
#if __has_include("RNMDProbe.h")
#include "RNMDProbe.h"
#define RN_WITH_MD_PROBE
#endif
#if __has_include("RNMDRebootPolling.h")
#include "RNMDRebootPolling.h"
#define RN_WITH_MD_REBOOTPOLLING
#endif
#if __has_include("RNMDRNPC.h")
#include "RNMDRNPC.h"
#define RN_WITH_MD_RNPC
#endif
#if __has_include("RNMDSNMP.h")
#include "RNMDSNMP.h"
#define RN_WITH_MD_SNMP
#endif
#if __has_include("RNMDSLP.h")
#include "RNMDSLP.h"
#define RN_WITH_MD_SLP
#endif
#if __has_include("RNMDSock.h")
#include "RNMDSock.h"
#define RN_WITH_MD_SOCK
#endif

void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)
{
#ifdef RN_WITH_MD_EXECFUNC
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDExecFunc", CRNMDExecFunc);
#endif
#ifdef RN_WITH_MD_PROBE
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDProbe", CRNMDProbe);
#endif
#ifdef RN_WITH_MD_REBOOTPOLLING
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDRebootPolling", CRNMDRebootPolling);
#endif
#ifdef RN_WITH_MD_RNPC
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDRNPC", CRNMDRNPC);
#endif
#ifdef RN_WITH_MD_SNMP
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDSNMP", CRNMDSNMP);
#endif
#ifdef RN_WITH_MD_SLP
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDSLP", CRNMDSLP);
#endif
#ifdef RN_WITH_MD_SOCK
    RN_ADD_MODULE_STATIC_LIBRARY(api, "RNMDSock", CRNMDSock);
#endif
}
