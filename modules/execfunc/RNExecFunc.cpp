// CRNExecFunc: the place of the function-execution module's instance, which refuses to run until it is built.
#include "RNExecFunc.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDExecFunc.h"

#define RN_THIS_FILE "RNExecFunc"

namespace
{
const char* const kSigConstructor = "CRNExecFunc::CRNExecFunc()";
const char* const kSigCallMethod =
    "void CRNExecFunc::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
} // namespace

CRNExecFunc::CRNExecFunc()
{
    RNLogFunctionIn(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNExecFunc::~CRNExecFunc() {}

void CRNExecFunc::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {}

void CRNExecFunc::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    throw new ERNUnsupportedException(RN_MODULE_MDEXECFUNC, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

void CRNExecFunc::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {}
