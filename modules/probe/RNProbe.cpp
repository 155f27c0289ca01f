// CRNProbe: the place of the probe module's instance, which refuses to run until it is built.
#include "RNProbe.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDProbe.h"

#define RN_THIS_FILE "RNProbe"

namespace
{
const char* const kSigConstructor = "CRNProbe::CRNProbe()";
const char* const kSigCallMethod =
    "void CRNProbe::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
} // namespace

CRNProbe::CRNProbe()
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigConstructor);
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNProbe::~CRNProbe() {}

void CRNProbe::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {}

void CRNProbe::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    throw new ERNUnsupportedException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigCallMethod);
}

void CRNProbe::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {}
