// CRNRebootPolling: the place of the reboot-polling module's instance, which refuses to run until built.
#include "RNRebootPolling.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDRebootPolling.h"

#define RN_THIS_FILE "RNRebootPolling"

namespace
{
const char* const kSigConstructor = "CRNRebootPolling::CRNRebootPolling()";
const char* const kSigCallMethod =
    "void CRNRebootPolling::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
} // namespace

CRNRebootPolling::CRNRebootPolling()
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNRebootPolling::~CRNRebootPolling() {}

void CRNRebootPolling::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {}

void CRNRebootPolling::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    throw new ERNUnsupportedException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

void CRNRebootPolling::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {}
